// The group sitting window: opening a sitting (or an unfinished one again), its addresses and QR
// codes, and the list of its places with their state, updated as the subjects answer.
#pragma once

#include "sitting/LiveSitting.h"
#include "sitting/SittingServer.h"

#include <QWidget>
#include <memory>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTableWidget;
class QTimer;

class frmmmpiSitting : public QWidget {
  Q_OBJECT
 public:
  frmmmpiSitting();
  ~frmmmpiSitting() override;

  // Opens a new sitting from the form, or the unfinished one chosen in the list; starts serving.
  bool openNew();
  bool reopen();
  // Stops serving; the places not finished stay resumable.
  void closeSitting();
  void abandonCurrent();
  void reissueCurrent();
  // The codes of the whole sitting and of the places not handed out yet, as a PDF to print.
  bool saveSheet();
  void refresh();

  Sitting::Live* live() const { return live_.get(); }
  Sitting::Server* server() const { return server_.get(); }
  // The whole sitting's address and the chosen place's, as shown.
  QString wholeAddress() const;
  QString placeAddress(qint64 place) const;

  QGroupBox* openBox;
  QLineEdit* nameText;
  QSpinBox* placesBox;
  QLineEdit* sourceText;
  QComboBox* addressCombo;
  QLabel* portLabel;
  QCheckBox* httpsBox;
  QPushButton* openButton;
  QComboBox* unfinishedCombo;
  QPushButton* reopenButton;

  QGroupBox* runBox;
  QLabel* titleLabel;
  QLabel* fingerprintLabel;
  QLabel* wholeQr;
  QLabel* wholeText;
  QTableWidget* placeGrid;
  QLabel* placeQr;
  QLabel* placeText;
  QPushButton* sheetButton;
  QPushButton* reissueButton;
  QPushButton* abandonButton;
  QPushButton* closeButton;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  bool start(qint64 sitting);
  void fillUnfinished();
  void showPlace();
  qint64 currentPlace() const;
  QString base() const;

  std::unique_ptr<Sitting::Live> live_;
  std::unique_ptr<Sitting::Server> server_;
  QHostAddress address_;
  QTimer* timer_ = nullptr;  // every second: other seats' places, and the hand-out
  QTimer* soon_ = nullptr;   // shortly after a place changed here
};
