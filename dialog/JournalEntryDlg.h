#pragma once
// One journal entry's three records side by side, field by field: as the converter held it, as
// it was written, as it was read back; what the write changed and where the read-back differs
// from what was written are said in a column of their own.
#include "AnsiCodec.h"
#include "Dialog.h"
#include "JournalEntry.h"
#include "ListCtrl.h"

class CJournalEntryDlg : public CDialog {
public:
    CJournalEntryDlg(CWnd* parent, JournalRecord record, const IAnsiCodec& codec);

protected:
    void DoDataExchange() override;
    BOOL OnInitDialog() override;

private:
    JournalRecord m_record;
    const IAnsiCodec& m_codec;
    CListCtrl m_fields;
};
