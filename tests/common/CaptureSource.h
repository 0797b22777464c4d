#pragma once
// A capture's bytes as a device to read: from a buffer (the reader reads
// it ahead on a thread of its own), or from a file (which the reader's
// workers read at offsets themselves).
#include <QBuffer>
#include <QFile>
#include <QTemporaryFile>

class CaptureSource
{
public:
    CaptureSource(const QByteArray &bytes, bool fromFile)
    {
        if (!fromFile) {
            m_buffer.setData(bytes);
            m_ok = m_buffer.open(QIODevice::ReadOnly);
            return;
        }
        m_ok = m_file.open() && m_file.write(bytes) == bytes.size() && m_file.flush();
        m_in.setFileName(m_file.fileName());
        m_ok = m_ok && m_in.open(QIODevice::ReadOnly);
        m_fromFile = true;
    }
    // nullptr when the bytes could not be put in place.
    QIODevice *device() { return !m_ok ? nullptr : m_fromFile ? static_cast<QIODevice *>(&m_in) : &m_buffer; }

private:
    QBuffer m_buffer;
    QTemporaryFile m_file;
    QFile m_in;
    bool m_ok = false;
    bool m_fromFile = false;
};
