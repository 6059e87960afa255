#pragma once

// How a mail connection is secured. The values are stored as 0 to 3.
enum TSecTransfer {
    stNone,     // no TLS
    stExplicit, // TLS after the greeting when the server offers it
    stRequired, // TLS after the greeting; fails when the server does not offer it
    stImplicit  // TLS from the start of the connection
};
