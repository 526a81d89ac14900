-- prosody for the Jabber gateway's tests and bench/jabber: @ROOT@ is its
-- folder, @ADDR@ its one loopback address; s2s on 5269 with dialback and
-- without TLS, components on 5347, no clients. Component lines follow.
run_as_root = true
pidfile = "@ROOT@/prosody.pid"
data_path = "@ROOT@/data"
certificates = "@ROOT@/certs"
log = { { levels = { min = "info" }, to = "file", filename = "@ROOT@/prosody.log" } }
interfaces = { "@ADDR@" }
local_interfaces = { "@ADDR@" }
c2s_ports = { }
c2s_interfaces = { }
s2s_ports = { 5269 }
s2s_interfaces = { "@ADDR@" }
component_ports = { 5347 }
component_interfaces = { "@ADDR@" }
modules_enabled = { "dialback" }
modules_disabled = { "c2s", "offline", "tls" }
s2s_require_encryption = false
s2s_secure_auth = false
network_settings = { nagle = false }
-- prosody starts only with a host of its own; nothing uses it.
VirtualHost "host.@ADDR@.test"
