/*
 * Splits an outgoing SASL payload into AUTHENTICATE lines, and gathers an incoming base64
 * challenge one piece at a time. QByteArray does the base64 work in both directions.
 */
#include "irc/Sasl.h"

#include <QByteArray>

namespace {
constexpr size_t PieceSize = 400;
}

std::vector<std::string> SaslAuthenticateLines(std::string_view payload)
{
    const QByteArray encoded = QByteArray(payload.data(), qsizetype(payload.size())).toBase64();
    std::vector<std::string> lines;
    for (qsizetype at = 0; at < encoded.size(); at += qsizetype(PieceSize))
        lines.push_back("AUTHENTICATE " + encoded.mid(at, qsizetype(PieceSize)).toStdString());
    // A base64 length that is a multiple of 400 needs a closing "+". An empty payload gives 0 %
    // 400 == 0 and so sends only "+". 800 characters give two pieces and then "+".
    if (encoded.size() % qsizetype(PieceSize) == 0)
        lines.push_back("AUTHENTICATE +");
    return lines;
}

TSaslChallenge::TResult TSaslChallenge::Add(std::string_view piece)
{
    if (piece == "+")
        return trComplete;
    if (FText.size() + piece.size() > MaxBytes) {
        // The gathered text is discarded, so a later Add starts a new challenge.
        FText.clear();
        return trTooLong;
    }
    FText.append(piece);
    // A piece shorter than 400 ends the challenge.
    return piece.size() == PieceSize ? trMore : trComplete;
}

std::string TSaslChallenge::Decoded() const
{
    return QByteArray::fromBase64(QByteArray::fromStdString(FText)).toStdString();
}
