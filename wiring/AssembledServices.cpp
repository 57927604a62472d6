#include "AssembledServices.h"

#include <utility>

CAssembledServices::CAssembledServices(std::unique_ptr<IConverterLibrarySource> libraries,
                                       std::unique_ptr<IPortDriver> ports,
                                       const std::filesystem::path& tracePath,
                                       const std::string& quotedPath,
                                       std::unique_ptr<IJournalStore> journalStore,
                                       const std::string& programName, const std::string& version)
    : m_traced(std::move(libraries), std::move(ports), tracePath, quotedPath),
      m_journalStore(std::move(journalStore)),
      m_journal(*m_journalStore, programName, version) {}
