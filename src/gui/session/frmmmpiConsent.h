// The consent window: the notice shown after the instructions and before the personal data; the
// subject agrees, or the operator records a guardian's agreement; declining ends the test.
#pragma once

#include "core/session/Consent.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

class frmmmpiConsent : public QDialog {
  Q_OBJECT

 public:
  frmmmpiConsent();

  QLabel* Label1;
  QPlainTextEdit* Text1;  // the notice
  QCheckBox* Check1;      // 由监护人同意
  QLabel* Label2[2];
  QLineEdit* Text2[2];    // the guardian's name and relation
  QPushButton* Command1;  // 同  意
  QPushButton* Command2;  // 不同意

 protected:
  void reject() override;  // Esc and the title bar's ✕ decline, after asking

 private:
  void agree();
  bool decline();

  Consent::Notice shown_;  // the text on show, agreed to as it was shown
};

// The personal-data window's question for a subject under the guardian age whose agreement names no
// guardian: the guardian's name and relation, asked in input boxes and kept in *consent. False when
// the operator cancelled (the personal data are then not taken).
bool askGuardianIfNeeded(QWidget* parent, const QString& ageText, Consent::Agreement* consent);

// Paper entry: the clerk confirms that the subject (or a guardian) signed the paper form. False, after
// saying so, when the form was not signed.
bool confirmPaperConsent(QWidget* parent, Consent::Agreement* consent);
