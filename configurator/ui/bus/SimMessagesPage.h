#pragma once
#include <QWidget>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QSlider;
class QSpinBox;
class QTableWidget;

// "Messages" of Simulate Engine: the messages to send, on or off with their
// cycles, and the values and waveforms of the chosen message's signals.
class SimMessagesPage : public QWidget
{
public:
    explicit SimMessagesPage(QWidget *parent);

    QTableWidget *TW_Messages;  // on/off tick and cycle (ms) editable
    QTableWidget *TW_Signals;   // of the chosen message
    QComboBox *CB_Wave;
    QLineEdit *E_Value;
    QSlider *S_Value;
    QLineEdit *E_Low;
    QLineEdit *E_High;
    QSpinBox *SB_Period;
    QSpinBox *SB_BamSpacing;
    QCheckBox *CK_DbcOnly;      // "Also the DBC messages no row takes"

    // The value slider's steps between the signal's bounds.
    static constexpr int kSliderSteps = 1000;
};
