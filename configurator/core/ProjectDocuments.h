#pragma once
#include "ProjectDoc.h"
#include "Workspace.h"

#include <QString>
#include <array>
#include <optional>

// The documents of a project as a check or build reads them: from the project
// folder, each loaded on first use and kept for the rest of the action, or
// handed over in memory (tests, fuzzers).
class ProjectDocuments
{
public:
    enum Doc { ParGen = 0, Receive = 1, Send = 2, Timers = 3 };

    explicit ProjectDocuments(const Workspace &ws);
    // nullptr stands for a document that does not exist.
    ProjectDocuments(const XmlElement *parGen, const XmlElement *receive, const XmlElement *send,
                     const XmlElement *timers);

    // *root is the document's root, or nullptr when the document does not
    // exist (no error). Returns false when it exists but cannot be read;
    // *error then holds the parser's message with line and column.
    bool get(Doc doc, const XmlElement **root, QString *error);

    // How messages name the document: its path, or its file name in memory.
    QString displayName(Doc doc) const;
    static QString fileName(Doc doc);

private:
    bool fromDisk = false;
    std::array<QString, 4> paths;
    std::array<const XmlElement *, 4> given{};
    std::array<std::optional<XmlElement>, 4> loaded;
    std::array<bool, 4> tried{};
    std::array<QString, 4> errors;
};
