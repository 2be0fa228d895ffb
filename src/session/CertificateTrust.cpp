#include "irc/XiRC.h"
#include "platform/Dialogs.h"
#include "session/ServerForm.h"
#include "settings/Ini.h"
#include "text/TextUtils.h"

// A certificate the system's authorities do not vouch for is used only when the user trusted
// this very certificate for this host before (its fingerprint is in the profile), when the
// profile accepts any ([TLS] AcceptUntrusted=1), or when the user says so now; a pinned
// certificate that changed is refused, since that is what someone in the middle looks like.
bool TServerForm::TrustCertificate(const TPeerCertificate& certificate, const std::vector<std::string>& errors)
{
    const std::string host = LowerAscii(FSock->Host);
    const uint32_t colour = ColourOf(clNotice);
    for (const std::string& error : errors)
        Output.AddBmp(12, colour, "Certificate not trusted: " + error);
    Output.AddBmp(12, colour, "Certificate fingerprint (SHA-256): " + certificate.Fingerprint);
    auto ini = IniCached(Profile);
    const std::string pinned = ini->ReadString("TrustedCertificates", host, "");
    if (!pinned.empty()) {
        if (pinned == certificate.Fingerprint) {
            Output.AddBmp(12, colour, "Certificate trusted earlier for " + host + "...");
            return true;
        }
        ShowError("WARNING: the certificate of " + host +
                  " is not the one you trusted before; someone may be intercepting the connection. "
                  "Connection refused. Trusted: " +
                  pinned + " (remove it from [TrustedCertificates] in the profile to trust the new one)");
        return false;
    }
    if (ini->ReadBool("TLS", "AcceptUntrusted", false)) {
        Output.AddBmp(12, colour, "Certificate accepted as the profile says ([TLS] AcceptUntrusted)...");
        return true;
    }
    // Asked once per certificate while the window is open: a refusal is not asked again on
    // every reconnection.
    if (FRefusedCertificates.count(certificate.Fingerprint) == 0) {
        std::string text = "The certificate of " + host + " is not trusted by this system:\n";
        for (const std::string& error : errors)
            text += "  " + error + "\n";
        text += "\nSubject: " + certificate.Subject + "\nFingerprint (SHA-256): " + certificate.Fingerprint +
                "\n\nTrust this certificate for " + host + " from now on?";
        if (Dialogs().Ask("Untrusted certificate", text, false) == TDialogs::mrYes) {
            if (!IniWrite(Profile, "TrustedCertificates", host, certificate.Fingerprint))
                ShowError("Could not store the trusted certificate in the profile");
            Output.AddBmp(12, colour, "Certificate trusted for " + host + "...");
            return true;
        }
        FRefusedCertificates.insert(certificate.Fingerprint);
    }
    ShowError("Connection refused: the certificate of " + host + " is not trusted");
    return false;
}
