# shellcheck shell=bash
# Sourced by the CI steps that run what the documents show.
# downloads_command: the command that makes the downloads, the first
# indented line under the heading "Making the downloads" of doc/downloads.md.
downloads_command() {
  awk '/^#+ /{on = ($0 ~ /^#+ Making the downloads$/); next}
       on && /^    [^ ]/{sub(/^    /, ""); print; exit}' doc/downloads.md
}
