// VqStamp: the body of a Received field: the texts of its from, by, via, with, id and for
// clauses and the date after the last ';'. The gateway's recipient distribution reads For().
// Same threading rules as VqMessageComponent.
#pragma once

#include "message/VqDateTime.h"
#include "message/VqFieldBody.h"

class VqStamp : public VqFieldBody {
public:
    // A new stamp's date is the current local time.
    VqStamp();
    VqStamp(const VqString& str, VqMessageComponent* parent = nullptr);
    VqStamp(const VqStamp& other);
    VqStamp& operator=(const VqStamp& other);
    ~VqStamp() override;

    // Returns null when memory runs out; the caller owns the result.
    static VqStamp* NewStamp(const VqString& str, VqMessageComponent* parent);
    // The same for a caller that parses the stamp at once: its date is not first set to the
    // current time, which Parse would overwrite anyway (reading the local zone is costly).
    static VqStamp* NewStampToParse(const VqString& str, VqMessageComponent* parent);

    void Parse() override;
    void Assemble() override;
    VqMessageComponent* Clone() const override;

    const VqString& From() const { return from_; }
    const VqString& By() const { return by_; }
    const VqString& Via() const { return via_; }
    const VqString& With() const { return with_; }
    const VqString& Id() const { return id_; }
    const VqString& For() const { return for_; }
    void SetFrom(const VqString& text);
    void SetBy(const VqString& text);
    void SetVia(const VqString& text);
    void SetWith(const VqString& text);
    void SetId(const VqString& text);
    void SetFor(const VqString& text);
    VqDateTime& Date() { return date_; }
    const VqDateTime& Date() const { return date_; }

private:
    struct Undated {};
    VqStamp(const VqString& str, VqMessageComponent* parent, Undated);

    VqString from_;
    VqString by_;
    VqString via_;
    VqString with_;
    VqString id_;
    VqString for_;
    VqDateTime date_;
};
