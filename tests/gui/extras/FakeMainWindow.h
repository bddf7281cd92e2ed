// A stand-in for the main window with the controls the extras attach to, named as the main window
// names them, for testing the extras on their own.
#pragma once

#include "gui/extras/Commands.h"
#include "gui/kit/WindowRegistry.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QWidget>

// Builds a widget tree by hand and runs the load steps on it in the constructor: size handling,
// registration as the main window, then attaching the extras. Tests reach the children by object
// name through get(), or through the two label pointers, and the destructor runs the unload
// handling before it clears the registration. Parent links own everything: visible controls belong
// to the client, timers and actions to the window, so no child is deleted by hand.
class FakeMainWindow : public QWidget {
 public:
  explicit FakeMainWindow(int clientWidth = 800) {
    setObjectName(QStringLiteral("Frmmmpimain"));
    resize(clientWidth, 600);
    client = new QWidget(this);
    client->setObjectName(QStringLiteral("client"));
    // No layout manages the client, so resizing the window later leaves it as it is. A test that
    // wants a new width resizes the client and calls mainWindowResized() itself.
    client->setGeometry(0, 0, clientWidth, 600);
    for (const char* name : {"Command1", "Command7", "Command9", "Command8", "Command11", "Command13", "Command14",
                             "Command15", "Command16", "Command20", "Command21", "Command22", "Command23", "Command24",
                             "Command26", "Command28", "Command29", "Command30"}) {
      auto* b = new QPushButton(QString::fromLatin1(name), client);
      b->setObjectName(QLatin1String(name));
      b->setGeometry(0, 0, 60, 30);
    }
    for (const char* name : {"Label2", "Label3", "Label4", "Image2", "ShockwaveFlash1"}) {
      auto* l = new QLabel(QString::fromLatin1(name), client);
      l->setObjectName(QLatin1String(name));
      l->setGeometry(100, 100, 200, 40);
    }
    for (int i = 0; i < 2; ++i) {
      Label6[i] = new QLabel(QStringLiteral("心理测评 · 心理咨询 · 心理培训"), client);
      Label6[i]->setObjectName(i == 0 ? QStringLiteral("Label6_0") : QStringLiteral("Label6_1"));
      // The x of 0 does not last: after construction both labels stand at the client's right edge,
      // 800 by default.
      Label6[i]->setGeometry(0, 520, 300, 20);
    }
    for (const char* name : {"Text1", "Text2", "Text3"}) {
      auto* t = new QLineEdit(QStringLiteral("0"), client);
      t->setObjectName(QLatin1String(name));
    }
    auto* bar = new QScrollBar(Qt::Horizontal, client);
    bar->setObjectName(QStringLiteral("HScroll1"));
    bar->setGeometry(0, 560, 300, 17);
    for (const char* name : {"Timer1", "Timer2"}) {
      auto* t = new QTimer(this);
      t->setObjectName(QLatin1String(name));
      t->setInterval(QLatin1String(name) == QLatin1String("Timer1") ? 1000 : 20);
    }
    for (const char* name :
         {"bgplay", "pause", "mp3play", "vcdplay", "mnuexplan", "mnurenew", "mnuwww", "mnuemail", "mnuabout"}) {
      auto* a = new QAction(QString::fromLatin1(name), this);
      a->setObjectName(QLatin1String(name));
    }
    // The main window's load handling, as far as it concerns the extras.
    mainWindowResized(this);
    WindowRegistry::setMainWindow(this);
    attachMainWindowExtras(this);
  }
  ~FakeMainWindow() override {
    // Must run here, while the children still exist; the QWidget destructor deletes them only
    // after this body.
    mainWindowUnloading(this);
    WindowRegistry::setMainWindow(nullptr);
  }

  template <class T = QPushButton>
  T* get(const char* name) const {
    // The search is recursive, so it finds the client's children too. It gives null when the name
    // exists but with another type than T.
    return findChild<T*>(QLatin1String(name));
  }

  QWidget* client;
  QLabel* Label6[2];
};
