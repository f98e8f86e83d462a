#include <cstdio>
int main() { std::puts("zbtool"); return 0; }
