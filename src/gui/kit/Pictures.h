// The pictures of the shell, drawn in code: the splash background and the main window's picture.
#pragma once

#include <QPixmap>
#include <QSize>

QPixmap splashPicture(const QSize& size);
QPixmap consultingPicture(const QSize& size);
