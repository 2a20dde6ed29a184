// The baseline of the helper's line-mode benchmark: read a line, write it back, flush.
#include <iostream>
#include <string>

int main() {
  std::ios::sync_with_stdio(false);
  std::string line;
  while (std::getline(std::cin, line)) {
    std::cout << line << '\n';
    std::cout.flush();
  }
}
