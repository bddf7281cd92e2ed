// Where the help pages are: the shipped pages, read where they are installed.
#pragma once

#include <QString>
#include <QUrl>

// The index page of the help under a data folder, with one separator whether or not the folder ends in one.
QString helpIndexFile(const QString& dataFolder);
// The page the help browser starts on: the index page of DataFolder::helpDir().
QUrl helpStartPage();
