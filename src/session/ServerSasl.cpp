// SASL settings of the profile and the lines the exchange shows in the server window.
#include "irc/XiRC.h"
#include "session/Reconnect.h"
#include "session/ServerForm.h"
#include "settings/Ini.h"
#include "settings/IniFile.h"

void TServerForm::ApplySaslProfile()
{
    // Read at every connection, so a change in the settings counts from the next one.
    auto ini = IniCached(Profile);
    TSaslInfo sasl;
    sasl.Mechanism = UpperAscii(ini->ReadString("SASL", "Mechanism", ""));
    sasl.Account = ini->ReadString("SASL", "Account", "");
    sasl.Password = PasswordOfStored(ini->ReadString("SASL", "Password", ""));
    sasl.Required = ini->ReadBool("SASL", "Required", false);
    if (sasl.Mechanism == "PLAIN" && (sasl.Account.empty() || sasl.Password.empty()))
        sasl.Problem = "SASL PLAIN needs an account and a password ([SASL] Account and Password)";
    else if (sasl.Mechanism == "EXTERNAL" && (!FSock->InterceptEnabled || Ssl.ClientCertificateFile.empty()))
        sasl.Problem = "SASL EXTERNAL needs a TLS connection with a client certificate ([TLS] ClientCert)";
    FSock->Sasl = std::move(sasl);
}

void TServerForm::FSockSasl(TSaslOutcome outcome, std::string_view text)
{
    switch (outcome) {
    case TSaslOutcome::Progress:
        ShowStatus(std::string(text));
        return;
    case TSaslOutcome::Success:
        Output.AddBmp(12, ColourOf(clNotice), text);
        return;
    case TSaslOutcome::Failure:
        ShowError(std::string(text));
        return;
    case TSaslOutcome::Refused:
        // Credentials hold for the whole network: no further port, server or later retry.
        Reconnect->Stop();
        ReconnectCycling = false;
        ShowError(std::string(text));
        return;
    }
}
