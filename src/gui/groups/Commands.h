// Entry points of group work, from the main window's menu and the record list.
#pragma once

#include <QString>
#include <QVariantList>

// The group analysis window with its own selection (dates, source, sex).
void openGroupAnalysis();
// The group analysis window on the records of a query (a SELECT over `user`, values bound in order).
void openGroupAnalysis(const QString& sql, const QVariantList& binds, const QString& description);
