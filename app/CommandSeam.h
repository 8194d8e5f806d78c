#pragma once
// A seam for end-to-end tests: when SKERROW_COMMAND_FILE names a file, the program
// watches for it (its folder is watched, and polled every half second besides) and runs
// each of its lines as if the user had done it. The file is removed once read; write it
// under another name and rename it into place. A line is one of:
//
//   Exit1                        choose the main window's menu item of that object name;
//                                a hidden one too (Language1), unless it is disabled
//   click  WINDOW.WIDGET         press a button
//   check  WINDOW.WIDGET on|off  click a check box when it is not in that state
//   text   WINDOW.WIDGET TEXT    replace an edit's text (the rest of the line, maybe empty);
//                                in a multi-line edit "\n" stands for a line break; an
//                                edit with a length limit takes what typing it would
//   press  WINDOW.WIDGET         give a widget a left mouse press (and release) at its middle
//   answer CAPTION               press the button of that caption in the open message box
//   choose WINDOW.WIDGET N       pick item N of a combo box
//   value  WINDOW.WIDGET N       move a slider
//   close  WINDOW                close a window as its close box does
//   state  PATH                  write the window's state to PATH (see below)
//   geometry WINDOW[.WIDGET] PATH write the rectangle of a window's client area, or of a
//                                control, on the screen to PATH: "x,y,width,height"
//
// WINDOW is the object name of a top-level window (AppForm, FormDetectionSettings,
// FormCameraList, TranslateForm); WIDGET the object name of a control in it. Commands
// naming nothing that exists, or a disabled control, do nothing. Each command runs from
// the event loop in file order; one that opens a modal window or box does not hold up the
// others, which then run while it is open (the state file's windows line names a box by
// its title).
//
// While a modal window or box is open, the seam reaches only what a user could: that
// window and its own windows. A command for a control, a window or a menu item that the
// modal window blocks (a menu item of the main window, a control or the close box of a
// window beneath the box, the button of a box beneath another) does nothing and is listed
// in the state's refused line; answer, press, text and click on the modal window itself,
// close of it, geometry and state go on working.
//
// The state file, written whole (a temporary file renamed over PATH), holds UTF-8
// lines "key=value": status (the status bar's text), history (every status text shown
// so far, separated by tabs), refused (every command refused so far because a modal
// window blocked its target, as written, tabs), cameras (the camera choice's items,
// tabs), camera (the chosen item), cameraEnabled, detected (0 or 1), view (the camera
// view's rectangle on the screen: x,y,width,height), windows (the titles of the visible
// windows, tabs), pid (the program's process id, which tells a restarted program from
// the one before), updateMenu ("Update Notifications": enabled,checked as 0 or 1 each)
// and notice (the visible new-version notice's rectangle on the screen, x,y,width,height;
// empty when none is shown).

class QWidget;

// Does nothing when SKERROW_COMMAND_FILE is not set.
void InstallCommandSeam(QWidget* window);
