#pragma once
namespace vx {
// Gives AppState its first values, shows the main window and runs the message loop.
int run_program(int argc, char** argv);
} // namespace vx
