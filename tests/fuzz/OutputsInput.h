#pragma once
// The input of the targets that reach the device outputs (size check, image,
// GSD file, data map): up to four project documents separated by NUL bytes
// (which XML text cannot hold), in the order pargen.xml, Receive_Frame.xml,
// Send_Frame.xml, TimerDef.xml; an empty or unreadable part stands for a
// missing document (unreadable ones are fuzz_projectdoc's). An optional fifth
// part, a decimal count, repeats every document's rows that many times, so
// that large projects come from short inputs: rows are repeated, not parsed.
//
// Each target bounds the rows of a document to what its properties need, so
// that it does not spend its time on rows that add nothing.
#include "FuzzCommon.h"
#include "ProjectDoc.h"

#include <QHash>
#include <QList>
#include <algorithm>
#include <optional>

// Reading the documents is most of the work for an input, and libFuzzer
// mostly changes one part of four at a time: documents already read are
// taken from here (the reader is fuzz_projectdoc's, and gives the same tree
// for the same bytes).
inline bool parseDocument(const QByteArray &text, XmlElement &root)
{
    static QHash<QByteArray, std::optional<XmlElement>> read; // nullopt: unreadable
    const auto it = read.constFind(text);
    if (it != read.constEnd()) {
        if (*it)
            root = **it;
        return bool(*it);
    }
    if (read.size() >= 1024)
        read.clear();
    QString error;
    const bool ok = ProjectDoc::parse(text, root, &error);
    read.insert(text, ok ? std::optional<XmlElement>(root) : std::nullopt);
    return ok;
}

struct OutputsInput {
    XmlElement roots[4];
    const XmlElement *doc[4] = {nullptr, nullptr, nullptr, nullptr};

    // Reads the input with at most maxRows rows in each document. False for
    // an input longer than any that is worth parsing.
    bool read(const uint8_t *data, size_t size, size_t maxRows)
    {
        if (size > 16 * 1024)
            return false;
        const QList<QByteArray> parts = fuzzBytes(data, size).split('\0');
        for (int i = 0; i < 4 && i < parts.size(); ++i) {
            if (!parts[i].isEmpty() && parseDocument(parts[i], roots[i]))
                doc[i] = &roots[i];
        }
        const int repeat = parts.size() > 4 ? qBound(1, parts[4].trimmed().left(6).toInt(), int(maxRows)) : 1;
        for (int i = 0; i < 4; ++i) {
            if (!doc[i])
                continue;
            XmlElement &root = roots[i];
            if (root.children.size() > maxRows)
                root.children.erase(root.children.begin() + std::ptrdiff_t(maxRows), root.children.end());
            if (root.children.empty() || repeat == 1)
                continue;
            const std::vector<XmlElement> rows = root.children;
            root.children.reserve(std::min(maxRows, rows.size() * size_t(repeat)));
            for (int k = 1; k < repeat && root.children.size() + rows.size() <= maxRows; ++k)
                root.children.insert(root.children.end(), rows.begin(), rows.end());
        }
        return true;
    }
};
