// The reference for start-up and memory: a plain C++ program that writes a line.
#include <iostream>

int main() { std::cout << "hello" << std::endl; }
