// Test data folders and event helpers.
#include "support/TestSupport.h"

#include "store/DataFolder.h"
#include "store/Database.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QDir>
#include <QEvent>

TestDataFolder::TestDataFolder() {
  DataFolder::setPath(dir_.path());
  QString error;
  if (!DataFolder::ensure(&error)) ADD_FAILURE() << error.toStdString();
}

TestDataFolder::~TestDataFolder() { Db::closeAll(); }

QString TestDataFolder::file(const QString& name) const { return QDir(dir_.path()).filePath(name); }

void processEvents(int times) {
  for (int i = 0; i < times; ++i) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
  }
}
