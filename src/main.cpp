/*
 * Hands argc and argv to run_program and returns its exit code.
 */
#include "app/app_main.h"

int main(int argc, char** argv) {
    return vx::run_program(argc, argv);
}
