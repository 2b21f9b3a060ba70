# shellcheck shell=bash
# Sourced by the CI steps that run what the README shows.
# downloads_command: the command that makes the downloads, the first
# indented line of the README's Downloads section.
downloads_command() {
  awk '/^## /{on = ($0 == "## Downloads"); next}
       on && /^    [^ ]/{sub(/^    /, ""); print; exit}' README.md
}
