#pragma once
// The windows the entry point creates at start after the main window. The start
// sequence waits until every one of them exists: the main window's timers already run
// in any message loop while the windows are created, also inside a message box.

// The entry point calls this with true once it has created the last of them.
void SetStartWindowsCreated(bool Created);

// FormDetectionSettings exists and the entry point has created the windows after it.
bool StartWindowsExist();
