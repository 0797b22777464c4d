#pragma once
#include "CanFrame.h"
#include "SimModel.h"

#include <QStringList>
#include <QVector>
#include <cstdint>
#include <limits>

// A simulated engine on a clock it is handed: what to send when, and what
// to answer. It neither waits nor touches a bus; the caller asks it for the
// frames due at a time, sends them, and sleeps until nextDueUs().
namespace Sim {

class Engine
{
public:
    static constexpr int64_t kNever = std::numeric_limits<int64_t>::max();
    static constexpr int kDm1PeriodMs = 1000;

    explicit Engine(Setup setup = Setup());

    // Starts the schedule at nowUs: address claims and DM1 at once, the
    // cyclic messages spread over their first cycle.
    void start(int64_t nowUs);
    bool started() const { return isStarted; }

    // The frames due at nowUs, in the order to send them; each frame's
    // timestampUs is the time it was due.
    QVector<Capture::CanFrame> due(int64_t nowUs);
    // When the next frame is due; kNever when nothing is.
    int64_t nextDueUs() const;

    // A frame heard on the bus: requests are answered, claims compared.
    void receive(const Capture::CanFrame &frame, int64_t nowUs);

    const Setup &setup() const { return cfg; }
    // Changes while running. A message switched on or given a new cycle
    // goes out at once and then at the new rate.
    void setEnabled(int message, bool on, int64_t nowUs);
    void setCycle(int message, int cycleMs, int64_t nowUs);
    void setValue(int message, int signal, const SignalValue &value);
    // A new list goes out at once.
    void setTroubleCodes(const Dm1::Message &codes, Dm1::SpnMethod method, int64_t nowUs);
    void setBamSpacing(int ms);

    // What happened that the user should know (an address lost to another
    // node), taken once.
    QStringList takeNotices();
    // Addresses given up to a node with a NAME of higher priority.
    const QVector<int> &lostAddresses() const { return lost; }

    // The frames of a message of any length: one frame up to 8 bytes, else
    // a BAM (TP.CM_BAM then TP.DT packets) spaced by the BAM spacing.
    void queueMessage(int priority, int dataPage, uint32_t pgn, int destination, int source,
                      const QByteArray &data, int64_t nowUs);
    // Answers to a request from one address, longer than 8 bytes, go by
    // RTS/CTS: the RTS now, the packets a CTS asks for, again when it asks
    // again, until the acknowledgment; aborted (reason 3) when the
    // receiver stays silent past T3, or past T4 in a hold. Open ones.
    int openConnections() const { return int(conns.size()); }

private:
    struct Timer {
        int64_t nextUs = kNever;
    };
    struct Bam {
        int source = 0;
        int dataPage = 0;
        uint32_t pgn = 0;
        QByteArray data;
        int nextPacket = 0;     // 0: the TP.CM, then packets from 1
        int64_t nextUs = kNever; // kNever while waiting for the sender's earlier transfer
    };

    void sendMessage(int index, int64_t nowUs, int destination = -1);
    void sendDm1(int64_t nowUs, int destination = 255);
    void sendClaim(int source, int64_t dueUs);
    bool answer(int source, int dataPage, uint32_t pgn, int requester, bool global, int64_t nowUs);
    bool sending(int source) const;
    void pushFrame(uint32_t id, const QByteArray &data, int64_t dueUs);
    void stepBams(int64_t nowUs);
    struct Connection {
        int source = 0;
        int destination = 0;
        int dataPage = 0;
        uint32_t pgn = 0;
        QByteArray data;
        bool holding = false;
        bool sentAll = false;   // the last packet went out: waiting for the acknowledgment
        int64_t deadlineUs = kNever;
    };
    void openConnection(int source, int destination, int dataPage, uint32_t pgn, const QByteArray &data,
                        int64_t nowUs);
    void connectionFrame(const Capture::CanFrame &f, int source, int from, int64_t nowUs);
    void abortConnection(int index, int reason, int64_t nowUs);
    QByteArray connectionCm(int control, const Connection &c, int b1, int b2, int b3, int b4) const;

    Setup cfg;
    bool isStarted = false;
    int64_t startUs = 0;
    QVector<Timer> timers;     // one per message
    int64_t dm1NextUs = kNever;
    QVector<Bam> bams;         // in order of queueing
    QVector<Connection> conns; // RTS/CTS answers under way, one per pair
    int answerTo = -1;         // inside answer() to one address: a long answer goes to it by RTS/CTS
    QVector<Capture::CanFrame> ready; // due now
    QStringList notices;
    QVector<int> lost;
};

} // namespace Sim
