// Backup and restore window: hosts the backup/restore component and a close button.
#include "gui/datamgmt/frmmmpi18.h"
#include "gui/kit/Controls.h"

#include "core/print/Fonts.h"
#include "gui/datamgmt/DataBackup.h"
#include "gui/kit/Layout.h"

#include <QPushButton>
#include <QStyle>

frmmmpi18::frmmmpi18() {
  setObjectName(QStringLiteral("frmmmpi18"));
  setWindowTitle(QStringLiteral("数据备份"));
  setWindowFlags(Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint);
  setWindowIcon(style()->standardIcon(QStyle::SP_DriveHDIcon));
  setFixedSize(twips(6315), twips(4230));
  setFont(Fonts::song(9));

  DataBackup1 = new DataBackup(this);
  DataBackup1->setObjectName(QStringLiteral("DataBackup1"));
  DataBackup1->setGeometry(twipsRect(120, 120, 5985, 3360));
  Command1 = makeButton(this, "Command1", QStringLiteral("退   出"), twipsRect(4920, 3600, 1095, 375));
  connect(Command1, &QPushButton::clicked, this, &QWidget::close);
  CenterForm(this);
}
