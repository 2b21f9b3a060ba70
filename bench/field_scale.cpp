// Reads one field from standard input in one of four ways, for the scale
// measurement (bench/scale.py):
//   readNumber   numtext::readNumber, standard input set up as the dialogue
//                sets it up (no C stdio synchronisation, tied to the output)
//   count        a plain loop that only counts the bytes through the same
//                kind of stream buffer
//   cin          std::cin >> double, as a C++ programmer would write it
//   cin-unsynced std::cin >> double without C stdio synchronisation
// and writes what it got on one line.
#include <cstring>
#include <iostream>
#include <streambuf>

#include "numtext/numtext.hpp"

int main(int argc, char** argv) {
  const char* mode = argc > 1 ? argv[1] : "";
  double value = 0;
  if (std::strcmp(mode, "readNumber") == 0) {
    std::ios_base::sync_with_stdio(false);
    std::cin.tie(&std::cout);
    numtext::readNumber(std::cin, value);
    std::cout << numtext::formatNumber(value) << '\n';
  } else if (std::strcmp(mode, "count") == 0) {
    std::ios_base::sync_with_stdio(false);
    std::streambuf& in = *std::cin.rdbuf();
    long long bytes = 0;
    for (int c = in.sgetc(); c != std::char_traits<char>::eof(); c = in.snextc()) ++bytes;
    std::cout << bytes << '\n';
  } else if (std::strcmp(mode, "cin") == 0 || std::strcmp(mode, "cin-unsynced") == 0) {
    if (mode[3] == '-') std::ios_base::sync_with_stdio(false);
    std::cin >> value;
    std::cout << value << '\n';
  } else {
    std::cerr << "usage: field_scale readNumber|count|cin|cin-unsynced < field\n";
    return 2;
  }
  return 0;
}
