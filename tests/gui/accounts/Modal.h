// Answering a modal window of the accounts from a test: the window runs its own event loop, so the
// answer is given from a timer once it is up and has the keyboard.
#pragma once

#include <gtest/gtest.h>
#include <QApplication>
#include <QTest>
#include <QTimer>

template <class W, class F>
void whenModal(F f) {
  auto* poll = new QTimer();
  poll->setInterval(5);
  QObject::connect(poll, &QTimer::timeout, [poll, f] {
    if (auto* w = qobject_cast<W*>(QApplication::activeModalWidget())) {
      poll->stop();
      poll->deleteLater();
      w->activateWindow();
      if (!QTest::qWaitForWindowActive(w)) ADD_FAILURE() << "the window does not take the keyboard";
      f(w);
    }
  });
  poll->start();
}

// Types the text as the keyboard would, Chinese characters too.
inline void type(QWidget* w, const QString& text) {
  for (const QChar c : text) QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

inline void enter(QWidget* w) { QTest::keyClick(w, Qt::Key_Return); }
