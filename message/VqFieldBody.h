// VqFieldBody: the abstract base of every header field body (text, addresses, stamp, id, date,
// MIME types). It adds the column at which the body starts on its line and whether long text is
// folded when the body assembles. Same threading and ownership rules as VqMessageComponent.
#pragma once

#include "message/VqMessageComponent.h"

class VqFieldBody : public VqMessageComponent {
public:
    VqFieldBody();
    VqFieldBody(const VqString& str, VqMessageComponent* parent);
    VqFieldBody(const VqFieldBody& other);
    VqFieldBody& operator=(const VqFieldBody& other);
    ~VqFieldBody() override;

    int Offset() const { return lineOffset_; }
    void SetOffset(int offset) { lineOffset_ = offset; }
    bool IsFolding() const { return doFolding_; }
    void SetFolding(bool fold) { doFolding_ = fold; }

protected:
    int lineOffset_ = 0;
    bool doFolding_ = true;
};
