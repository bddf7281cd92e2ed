// "数据库连接…": where the records are kept — the data folder's files or a PostgreSQL server — and
// this workstation's name; the connection can be tried before it is saved.
#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

class DatabaseConnection : public QDialog {
  Q_OBJECT
 public:
  explicit DatabaseConnection(QWidget* parent = nullptr);

  QLineEdit* Url;          // postgresql://… or empty for the files
  QLineEdit* Workstation;  // this seat's name on the server
  QLineEdit* Password;     // for this run only, never saved
  QPushButton* TestButton;
  QPushButton* SaveButton;
  QPushButton* CancelButton;
  QLabel* Result;  // what the last test or save found

  void testConnection();
  void saveConnection();
};

// Opens the window from the main window's menu.
void openDatabaseConnection(QWidget* parent);
