#pragma once
// The program's entry block: the application, its title, the windows that live
// for the whole run, then the message loop until the main window closes.
int RunTarnwick(int argc, char** argv);
