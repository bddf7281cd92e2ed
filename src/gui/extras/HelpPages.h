// Where the help pages are: the data folder's help/ with its index page, or the copy compiled in.
#pragma once

#include <QString>
#include <QUrl>

// The index page of the help under a data folder, with one separator whether or not the folder ends in one.
QString helpIndexFile(const QString& dataFolder);
// The page the help browser starts on: the data folder's index page, or the shipped one when it is missing.
QUrl helpStartPage();
