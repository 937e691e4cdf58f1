#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/patchinfo/delta_list.h"
#include "tools/publish/documents.h"
#include "tools/publish/signer.h"

namespace vexmor::publish {

// Turns a release staged by listed path (files/<path>.gz, deltas/<path>.<crc>.zst, Vexmor.exe
// below documents) into the content-named layout: each file renamed to objects/<its SHA-256>.gz,
// .zst or .exe, as its signed record names it, and the folders of the listed paths removed.
// Returns the failure, empty on success.
std::string NameByContent(const std::filesystem::path& documents, const std::vector<ListedFile>& listed,
                          const std::vector<DeltaEntry>& deltas, const std::optional<PublishedLauncher>& launcher);

// Writes text as documents/objects/<its SHA-256>.txt and returns the SHA-256; empty when it cannot
// be written.
std::string WriteObject(const std::filesystem::path& documents, std::string_view text);

// Writes a document (name, below folder) and its signature, named by the document's digest
// (SignaturePath): the signature first, as it never changes, then the document in one step, so that
// the folder never serves a document without its signature. Returns the failure, empty on success.
std::string WriteSignedByDigest(const std::filesystem::path& folder, const std::string& name, std::string_view text,
                                EVP_PKEY* key);

// Links (or copies) each of the files, relative paths below `from`, to the same path below
// documents, unless it is there already: the files of earlier releases a new tree keeps serving.
// Files missing below `from` are named in `missing`. Returns the failure, empty on success.
std::string KeepServed(const std::filesystem::path& from, const std::vector<std::string>& files,
                       const std::filesystem::path& documents, std::vector<std::string>& missing);

}  // namespace vexmor::publish
