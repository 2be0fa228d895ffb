#pragma once

// Answers DCC offers (CHAT, SEND, TSEND) and resume requests (RESUME, ACCEPT) that a server
// window received and let through its ignore list and flood guard: asks the user or accepts,
// picks the download name, and hands over to a chat window or the transfer list.
void InstallDCCRequests();
