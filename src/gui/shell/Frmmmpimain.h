// Main window: the hub of the program, with the toolbar row, the MMPI introduction, the control
// centre, the bottom strip and the menus.
//
// Every control carries its form name as objectName and member name. A control array keeps its
// index in the name: Label5(0) is the member Label5[0] with objectName "Label5_0", Label6(0) and
// Label6(1) are Label6[0], Label6[1] ("Label6_0", "Label6_1"). Menu items are QActions named after
// their menu controls (mnutest, taoban, ..., mnuabout); the menus themselves are QMenus named mnufile,
// manag, static, rest, bgsoung, MP3 and mnuhelp. ShockwaveFlash1 is the animation area, Timer1 the
// music watch timer (1000 ms, stopped) and Timer2 the banner timer (20 ms, stopped); the extras
// drive them.
#pragma once

#include "gui/kit/Layout.h"

#include <QMainWindow>

class QAction;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QScrollBar;
class QTimer;

class Frmmmpimain : public QMainWindow {
  Q_OBJECT

 public:
  explicit Frmmmpimain(QWidget* parent = nullptr);

  // The client area of the design, below the menu bar: 11880 × 8310 twips.
  static QSize designClientSize();
  const LayoutList& layoutList() const { return layout_; }
  // Enables what the operator's role may do and disables the rest (the commands refuse it again).
  void applyRights();

  // Toolbar row.
  QPushButton *Command2, *Command3, *Command4, *Command1, *Command7, *Command9, *Command6;
  // Left part.
  QGroupBox* Frame2;
  QLabel *Label3, *ShockwaveFlash1, *Image2, *Label2, *Label4;
  QLabel* Label5[1];
  QLabel* Label6[2];
  // The control centre.
  QGroupBox* Frame1;
  QPushButton *Command18, *Command19, *Command24, *Command26, *Command28, *Command8;
  QPushButton *Command11, *Command20, *Command21, *Command22, *Command23, *Command29, *Command30;
  QGroupBox *Frame3, *Frame6, *Frame9;
  QPushButton *Command15, *Command16, *Command13, *Command14;
  QLineEdit *Text1, *Text2, *Text3;
  QScrollBar* HScroll1;
  QTimer *Timer1, *Timer2;
  // Menus.
  QMenu *mnufile, *manag, *staticMenu, *rest, *bgsoung, *MP3, *mnuhelp;
  QAction *mnutest, *mnupaper, *mnusitting, *mnuaccess, *taoban, *output, *input, *backup, *restore, *importdata,
      *rescore, *mnunotice, *dbconnect, *mnuaccounts, *mnupassword, *audittrail, *mnuretention,
      *mnulock, *mnulogout, *mnuexit;
  QAction *mmpiname, *mmpisex, *mmpino, *mmpiage, *mnufind, *mnuseek;
  QAction *yangb, *exampl, *groupwork;
  QAction *bgplay, *pause, *mp3play, *vcdplay;
  QAction *mnuexplan, *mnurenew, *mnuwww, *mnuemail, *mnuabout;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void buildControls();
  void buildMenus();
  void connectCommands();
  void exitAtOnce();
  void exitFromMenu();
  void logOut();

  LayoutList layout_;
};
