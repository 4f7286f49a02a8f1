#include "app/program.h"

int main(int argc, char** argv) { return tessaran::run_program(argc, argv); }
