// Reads numbers from standard input and writes each one's text, a line each.
#include <iostream>

#include "numtext/numtext.hpp"

int main() {
  double value = 0;
  while (numtext::readNumber(std::cin, value)) std::cout << numtext::formatNumber(value) << '\n';
  return 0;
}
