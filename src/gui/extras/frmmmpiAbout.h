// About box: the product, version, publisher lines and the system-information button.
#pragma once

#include <QDialog>

class QFrame;
class QLabel;
class QPushButton;

class frmmmpiAbout : public QDialog {
  Q_OBJECT

 public:
  explicit frmmmpiAbout(QWidget* parent = nullptr);

  // Starts the system-information viewer, or says "此时系统信息不可用".
  void StartSysInfo();
  void reject() override;  // Esc and "确定" only hide the box

  QLabel *picIcon, *Label1, *Label2, *lblVersion, *Label5, *Label4, *Label3;
  QFrame* Line1[2];
  QPushButton *cmdOK, *cmdSysInfo;
};
