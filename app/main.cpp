#include <cstdio>
int main() { std::puts(TARNEX_PROGRAM_NAME); return 0; }
