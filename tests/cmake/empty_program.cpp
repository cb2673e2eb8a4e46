// Nothing: the toolchain's own start-up alone, which before_main_test.py
// tells apart from the programs' (the C++ runtime's crtbegin entries).
int main() { return 0; }
