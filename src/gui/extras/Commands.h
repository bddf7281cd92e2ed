// The main window's media, help, link, banner and About functions.
#pragma once

class QWidget;

// Connects the extras to the main window's controls and menu items (found by their object names:
// Command1, Command7, Command9, Command11, Command13..16, Command20..24, Command26, Command28..30,
// Label2..Label6, Image2, HScroll1, Text1, the menu actions bgplay, pause, mp3play, vcdplay, mnuexplan,
// mnurenew, mnuwww, mnuemail, mnuabout) and runs their part of the main window's load handling.
void attachMainWindowExtras(QWidget* mainWindow);
// Restarts the scrolling label after the main window changed size.
void mainWindowResized(QWidget* mainWindow);
// Closes the background-music device (every exit path).
void closeMusicDevice();
// The main window's unload handling of the extras: banner reset, music device closed.
void mainWindowUnloading(QWidget* mainWindow);
// Opens the help browser (F1 in any window).
void openHelp();
