#pragma once
// The program's entry: application object, title, main window, message loop.
int RunZQ(int argc, char** argv);
