#pragma once
#include "FrameTrace.h"

#include <QWidget>
#include <atomic>
#include <functional>
#include <memory>
#include <thread>

class FrameTraceModel;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTableView;
class QTimer;
namespace Capture {
class CaptureReader;
struct CanFrame;
}

// The frame trace: every frame of a capture in a table (time, time since
// the same identifier's last frame, bus, identifier, priority, PGN and its
// name, addresses, length, data), a filter by PGN, address, bus and text,
// find next/previous of a byte pattern with wildcards, and bookmarks with
// a note kept in a small file beside the capture's name in the project.
// The capture is read off the window's thread, with a progress bar and Stop.
class FrameTracePanel : public QWidget
{
    Q_OBJECT
public:
    explicit FrameTracePanel(QWidget *parent = nullptr);
    ~FrameTracePanel() override;

    // Reads the capture (the one before is dropped); bookmarks from the
    // project's file for it, when there is a project.
    void loadCapture(const QString &path, const QString &projectDir);
    bool loading() const { return m_thread != nullptr; }
    // The live bus: frames come one by one from the window's reader (on the
    // window's thread); the table grows once a second. bus names the one
    // bus listened to.
    void startLive(const QString &bus, const QString &projectDir);
    void addLiveFrame(const Capture::CanFrame &f);
    void stopLive();
    bool live() const { return m_live; }
    // The rows of the frames come so far (the live timer does it too).
    void refreshLive();
    FrameTraceModel *model() const { return m_model; }
    QString bookmarkFile() const { return m_bookmarkPath; }

    QLineEdit *E_TraceText;    // "Text"
    QLineEdit *E_TracePgn;     // "PGN"
    QLineEdit *E_TraceAddress; // "Address"
    QComboBox *CB_TraceBus;    // "Bus"
    QComboBox *CB_TraceTransport; // "Transport": messages with their packets folded, or every packet
    QLineEdit *E_Find;         // "Bytes"
    QPushButton *BtnFindNext;
    QPushButton *BtnFindPrev;
    QLineEdit *E_Note;         // "Note"
    QPushButton *BtnBookmark;
    QComboBox *CB_Bookmarks;   // "Bookmarks"
    QTableView *TV_Trace;
    QProgressBar *PB_Trace;
    QPushButton *BtnTraceStop;
    QLabel *L_Trace;
    QLabel *L_TraceSignals;    // the DBC signals of the selected frame or message
    QPushButton *BtnSaveFrames; // "Write Frames...": the frames shown, as a capture file
    // The file "Write Frames..." writes; tests answer in place of the dialog.
    std::function<QString(QWidget *parent)> chooseSaveFile;
    // Writes the frames shown; the format from the name (as --convert).
    bool saveFrames(const QString &path, QString *error);

signals:
    void loaded();

private:
    void finishLoad();
    void applyFilter();
    Capture::FrameTrace::Filter currentFilter(bool *ok) const;
    void findNext(bool backwards);
    void toggleBookmark();
    void fillBookmarks();
    void stopLoad();
    void showSignals();

    FrameTraceModel *m_model;
    QTimer *m_filterDelay;
    QTimer *m_poll;
    QTimer *m_liveTimer;
    bool m_live = false;
    std::unique_ptr<std::thread> m_thread;
    std::unique_ptr<Capture::CaptureReader> m_reader;
    std::unique_ptr<Capture::FrameTrace> m_reading;
    std::atomic<bool> m_done{false};
    int64_t m_total = 0;
    QString m_path;
    QString m_bookmarkPath;
    QString m_readError;
    // The project's DBC files, read with the capture, for the signals of a row.
    std::shared_ptr<void> m_dbc;
    QString m_dbcError;
};
