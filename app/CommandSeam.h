#pragma once
// A seam for end-to-end tests: when SKERROW_COMMAND_FILE names a file, the program
// polls for it, and each line of it names a menu item of the window (by its object
// name, "Exit1") that is then chosen as if by the user. The file is removed once read.

class QWidget;

// Does nothing when SKERROW_COMMAND_FILE is not set.
void InstallCommandSeam(QWidget* window);
