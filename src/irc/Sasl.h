#pragma once

#include <string>
#include <string_view>
#include <vector>

// SASL authentication during registration (the "sasl" capability).
struct TSaslInfo
{
    // "PLAIN" (account and password) or "EXTERNAL" (the TLS client certificate); empty: none.
    std::string Mechanism;
    std::string Account;
    std::string Password;
    // No login without it: a failure ends the connection instead of registering anyway.
    bool Required = false;
    // Why the settings cannot work (no password, no client certificate ...); SASL then fails
    // with this text instead of being tried.
    std::string Problem;
};

// How an SASL step turned out, as the server window shows it.
enum class TSaslOutcome {
    Progress, // a step or a server's information line
    Success,  // authenticated
    Failure,  // not authenticated; registration goes on without it
    Refused   // not authenticated and required: the connection is ended and not tried again
};

// The AUTHENTICATE lines that carry payload: base64 in pieces of 400 characters, "+" alone
// for an empty payload and after a last piece of exactly 400.
std::vector<std::string> SaslAuthenticateLines(std::string_view payload);

// Gathers a server's AUTHENTICATE pieces ("+" or base64, 400 characters while more follow).
class TSaslChallenge
{
public:
    // At most this much base64 is gathered; a longer challenge is refused.
    static constexpr size_t MaxBytes = 16 * 1024;
    enum TResult { trMore, trComplete, trTooLong };
    TResult Add(std::string_view piece);
    // The whole challenge, decoded (valid after trComplete).
    std::string Decoded() const;
    void Clear() { FText.clear(); }

private:
    std::string FText;
};
