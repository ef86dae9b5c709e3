#!/usr/bin/python3
"""Writes the machine template beside this script: registry.reg (REGEDIT4, CP1250, CRLF),
services.state and the files of drive_c. The tables below are the source; edit them and run
the script again rather than editing the generated files."""
import os

HERE = os.path.dirname(os.path.abspath(__file__))
SR = r"%SystemRoot%\System32"
NETSVCS = SR + r"\svchost.exe -k netsvcs"
LOCALSVC = SR + r"\svchost.exe -k LocalService"
NETWORKSVC = SR + r"\svchost.exe -k NetworkService"
LSASS = r"%SystemRoot%\system32\lsass.exe"
SERVICES = r"%SystemRoot%\system32\services.exe"
OWN, SHARE = 0x10, 0x20
# The XP firewall does not run without these (Microsoft's XP SP2 firewall troubleshooting
# lists them); the template records them as its dependencies so no preset takes them away.
FIREWALL_NEEDS = ["Nla", "RasMan", "ALG", "TapiSrv"]

# key, display name, start, image path, type, depends on, description
SERVICES_TABLE = [
    ("AeLookupSvc", "Wyszukiwanie aplikacji", 2, NETSVCS, SHARE, [], "Przetwarza żądania wyszukiwania zgodności aplikacji podczas ich uruchamiania."),
    ("Alerter", "Alerter", 4, LOCALSVC, SHARE, ["LanmanWorkstation"], "Powiadamia wybranych użytkowników i komputery o alertach administracyjnych."),
    ("ALG", "Usługa bramy warstwy aplikacji", 3, SR + r"\alg.exe", OWN, [], "Zapewnia obsługę wtyczek innych dostawców dla udostępniania połączenia internetowego i zapory systemu Windows."),
    ("AppMgmt", "Zarządzanie aplikacjami", 3, NETSVCS, SHARE, [], "Dostarcza usługi instalacji oprogramowania, takie jak Przypisz, Publikuj i Usuń."),
    ("AudioSrv", "Audio systemu Windows", 2, NETSVCS, SHARE, ["PlugPlay", "RpcSs"], "Zarządza urządzeniami audio programów opartych na systemie Windows."),
    ("BITS", "Usługa inteligentnego transferu w tle", 3, NETSVCS, SHARE, ["Rpcss"], "Transfers data between clients and servers in the background."),
    ("Browser", "Przeglądarka komputera", 2, NETSVCS, SHARE, ["LanmanServer", "LanmanWorkstation"], "Utrzymuje zaktualizowaną listę komputerów w sieci i dostarcza tę listę komputerom wyznaczonym jako przeglądarki."),
    ("CiSvc", "Usługa indeksowania", 3, SR + r"\cisvc.exe", SHARE, ["RpcSs"], "Indeksuje zawartość i właściwości plików na komputerach lokalnych i zdalnych."),
    ("ClipSrv", "Serwer Schowka", 4, SR + r"\clipsrv.exe", OWN, ["NetDDE"], "Umożliwia Podglądowi Schowka przechowywanie informacji i udostępnianie ich komputerom zdalnym."),
    ("COMSysApp", "Aplikacja systemowa COM+", 3, SR + r"\dllhost.exe /Processid:{02D4B3F1-FD88-11D1-960D-00805FC79235}", OWN, ["RpcSs"], "Zarządza konfiguracją i śledzeniem składników opartych na modelu COM+."),
    ("CryptSvc", "Usługi kryptograficzne", 2, NETSVCS, SHARE, ["RpcSs"], "Provides three management services: Catalog Database Service, Protected Root Service and Key Service."),
    ("DcomLaunch", "Program uruchamiający proces serwera DCOM", 2, SR + r"\svchost.exe -k DcomLaunch", SHARE, [], "Zapewnia funkcje uruchamiania usług DCOM."),
    ("Dhcp", "Klient DHCP", 2, NETSVCS, SHARE, ["Tcpip", "Afd", "NetBT"], "Zarządza konfiguracją sieci przez rejestrowanie i aktualizowanie adresów IP oraz nazw DNS."),
    ("dmadmin", "Usługa administracyjna Menedżera dysków logicznych", 3, SR + r"\dmadmin.exe /com", OWN, ["dmserver", "PlugPlay", "RpcSs"], "Konfiguruje dyski twarde i woluminy."),
    ("dmserver", "Menedżer dysków logicznych", 2, NETSVCS, SHARE, ["PlugPlay", "RpcSs"], "Wykrywa i monitoruje nowe dyski twarde oraz wysyła informacje o woluminach do usługi administracyjnej."),
    ("Dnscache", "Klient DNS", 2, NETWORKSVC, SHARE, ["Tcpip"], "Rozpoznaje i buforuje nazwy DNS (Domain Name System) tego komputera."),
    ("ERSvc", "Usługa raportowania błędów", 2, NETSVCS, SHARE, ["RpcSs"], "Umożliwia raportowanie błędów dla usług i aplikacji działających w niestandardowych środowiskach."),
    ("Eventlog", "Dziennik zdarzeń", 2, SERVICES, SHARE, [], "Umożliwia wyświetlanie w Podglądzie zdarzeń komunikatów o zdarzeniach wydanych przez programy i składniki systemu Windows."),
    ("EventSystem", "System zdarzeń COM+", 3, NETSVCS, SHARE, ["RpcSs"], "Supports System Event Notification Service (SENS), which provides automatic distribution of events to subscribing COM components."),
    ("FastUserSwitchingCompatibility", "Zgodność szybkiego przełączania użytkowników", 3, NETSVCS, SHARE, ["TermService"], "Zapewnia zarządzanie aplikacjami, które wymagają pomocy w środowisku wielu użytkowników."),
    ("helpsvc", "Pomoc i obsługa techniczna", 2, NETSVCS, SHARE, ["RpcSs"], "Umożliwia uruchomienie Centrum pomocy i obsługi technicznej na tym komputerze."),
    ("HidServ", "Dostęp do urządzeń HID", 4, NETSVCS, SHARE, ["RpcSs"], "Umożliwia ogólny dostęp wejściowy do urządzeń interfejsu HID, takich jak przyciski klawiatur multimedialnych."),
    ("HTTPFilter", "HTTP SSL", 3, LSASS, SHARE, ["HTTP"], "Implementuje protokół bezpiecznego przesyłania hipertekstu (HTTPS) dla usługi HTTP."),
    ("ImapiService", "Usługa nagrywania dysków CD IMAPI", 3, SR + r"\imapi.exe", OWN, [], "Zarządza nagrywaniem dysków CD przy użyciu interfejsu IMAPI."),
    ("lanmanserver", "Serwer", 2, NETSVCS, SHARE, [], "Obsługuje udostępnianie plików, drukarek i nazwanych potoków w sieci dla tego komputera."),
    ("lanmanworkstation", "Stacja robocza", 2, NETSVCS, SHARE, [], "Tworzy i obsługuje połączenia sieciowe klientów z serwerami zdalnymi."),
    ("LmHosts", "Pomocnik TCP/IP NetBIOS", 2, LOCALSVC, SHARE, ["NetBT", "Afd"], "Włącza obsługę usługi NetBIOS przez TCP/IP (NetBT) i rozpoznawania nazw NetBIOS."),
    ("Messenger", "Posłaniec", 4, NETSVCS, SHARE, ["LanmanWorkstation", "NetBIOS", "PlugPlay", "RpcSS"], "Transmits net send and Alerter service messages between clients and servers."),
    ("mnmsrvc", "Udostępnianie pulpitu zdalnego NetMeeting", 3, SR + r"\mnmsrvc.exe", OWN, [], "Umożliwia autoryzowanemu użytkownikowi zdalny dostęp do tego komputera."),
    ("MSDTC", "Koordynator transakcji rozproszonych", 3, SR + r"\msdtc.exe", OWN, ["RPCSS", "SamSS"], "Koordynuje transakcje rozproszone między bazami danych, kolejkami komunikatów i systemami plików."),
    ("MSIServer", "Instalator Windows", 3, SR + r"\msiexec.exe /V", SHARE, ["RpcSs"], "Dodaje, modyfikuje i usuwa aplikacje dostarczane w postaci pakietów Instalatora Windows (*.msi)."),
    ("napagent", "Agent ochrony dostępu do sieci", 3, NETSVCS, SHARE, ["RpcSs"], "Zezwala klientom systemu Windows na uczestnictwo w ochronie dostępu do sieci."),
    ("NetDDE", "Network DDE", 4, SR + r"\netdde.exe", SHARE, ["NetDDEDSDM"], "Zapewnia transport sieciowy i zabezpieczenia dynamicznej wymiany danych (DDE)."),
    ("NetDDEdsdm", "Network DDE DSDM", 4, SR + r"\netdde.exe", SHARE, [], "Zarządza udziałami dynamicznej wymiany danych (DDE) w sieci."),
    ("Netlogon", "Logowanie sieciowe", 3, LSASS, SHARE, ["LanmanWorkstation"], "Obsługuje uwierzytelnianie przekazywane zdarzeń logowania konta dla komputerów w domenie."),
    ("Netman", "Połączenia sieciowe", 3, NETSVCS, SHARE, ["RpcSs"], "Zarządza obiektami w folderze Połączenia sieciowe i połączeniami telefonicznymi."),
    ("Nla", "Usługa lokalizacji sieci (NLA)", 3, NETSVCS, SHARE, ["Tcpip", "Afd"], "Zbiera i przechowuje informacje o konfiguracji i lokalizacji sieci."),
    ("NtLmSsp", "Dostawca obsługi zabezpieczeń NT LM", 3, LSASS, SHARE, [], "Zapewnia zabezpieczenia programom korzystającym z RPC przez transporty inne niż nazwane potoki."),
    ("NtmsSvc", "Magazyn wymienny", 3, NETSVCS, SHARE, ["RpcSs"], "Zarządza nośnikami wymiennymi, dyskami i bibliotekami."),
    ("PlugPlay", "Plug and Play", 2, SERVICES, SHARE, [], "Umożliwia komputerowi rozpoznawanie i dostosowanie się do zmian sprzętowych."),
    ("PolicyAgent", "Usługi IPSEC", 2, LSASS, SHARE, ["RpcSs", "Tcpip", "IPSec"], "Zarządza zasadami zabezpieczeń IP i uruchamia sterownik IPSEC."),
    ("ProtectedStorage", "Magazyn chroniony", 2, LSASS, SHARE, ["RpcSs"], "Zapewnia chroniony magazyn dla danych poufnych, takich jak klucze prywatne."),
    ("RasAuto", "Menedżer połączeń automatycznych dostępu zdalnego", 3, NETSVCS, SHARE, ["RasMan", "Tapisrv"], "Tworzy połączenie z siecią zdalną, gdy program odwołuje się do nazwy lub adresu zdalnego."),
    ("RasMan", "Menedżer połączeń dostępu zdalnego", 3, NETSVCS, SHARE, ["Tapisrv"], "Tworzy połączenie sieciowe."),
    ("RDSessMgr", "Menedżer sesji Pomocy pulpitu zdalnego", 3, SR + r"\sessmgr.exe", OWN, [], "Zarządza i kontroluje Pomoc zdalną."),
    ("RemoteAccess", "Routing i dostęp zdalny", 4, NETSVCS, SHARE, ["RpcSS", "SamSS", "NetMan", "BFE"], "Oferuje usługi routingu dla firm w środowiskach sieci lokalnych i rozległych."),
    ("RemoteRegistry", "Rejestr zdalny", 2, LOCALSVC, SHARE, ["RpcSs"], "Umożliwia użytkownikom zdalnym modyfikowanie ustawień rejestru na tym komputerze."),
    ("RpcLocator", "Lokalizator wywołań procedur zdalnych (RPC)", 3, SR + r"\locator.exe", OWN, ["LanmanWorkstation"], "Zarządza bazą danych usługi nazw RPC."),
    ("RpcSs", "Zdalne wywoływanie procedur (RPC)", 2, SR + r"\svchost.exe -k rpcss", SHARE, [], "Serves as the endpoint mapper and COM Service Control Manager."),
    ("RSVP", "QoS RSVP", 3, SR + r"\rsvp.exe", OWN, ["Tcpip", "Afd"], "Zapewnia sygnalizowanie sieciowe i lokalną funkcjonalność instalacji sterowania ruchem."),
    ("SamSs", "Menedżer kont zabezpieczeń", 2, LSASS, SHARE, ["RPCSS"], "Przechowuje informacje o zabezpieczeniach lokalnych kont użytkowników."),
    ("SCardSvr", "Karta inteligentna", 3, SR + r"\SCardSvr.exe", SHARE, [], "Zarządza dostępem do kart inteligentnych odczytywanych przez ten komputer."),
    ("Schedule", "Harmonogram zadań", 2, NETSVCS, SHARE, ["RpcSs"], "Umożliwia użytkownikowi konfigurowanie i planowanie zadań automatycznych na tym komputerze."),
    ("seclogon", "Logowanie pomocnicze", 2, NETSVCS, SHARE, [], "Umożliwia uruchamianie procesów przy użyciu innych poświadczeń."),
    ("SENS", "Usługa powiadamiania o zdarzeniach systemowych", 2, NETSVCS, SHARE, ["EventSystem"], "Śledzi zdarzenia systemowe, takie jak logowanie do systemu Windows, zdarzenia sieciowe i zasilania."),
    ("SharedAccess", "Zapora systemu Windows/Udostępnianie połączenia internetowego (ICS)", 2, NETSVCS, SHARE, ["Netman", "WinMgmt"] + FIREWALL_NEEDS, "Zapewnia translację adresów, adresowanie, rozpoznawanie nazw i ochronę przed intruzami dla sieci domowej lub biurowej."),
    ("ShellHWDetection", "Wykrywanie sprzętu powłoki", 2, NETSVCS, SHARE, ["RpcSs"], "Dostarcza powiadomień o zdarzeniach sprzętowych funkcji Autoodtwarzanie."),
    ("Spooler", "Bufor wydruku", 2, SR + r"\spoolsv.exe", OWN, ["RPCSS"], "Ładuje pliki do pamięci w celu późniejszego wydrukowania."),
    ("srservice", "Usługa przywracania systemu", 2, NETSVCS, SHARE, ["RpcSs"], "Wykonuje funkcje przywracania systemu."),
    ("SSDPSRV", "Usługa odnajdywania SSDP", 3, LOCALSVC, SHARE, [], "Włącza odnajdywanie urządzeń UPnP w sieci domowej."),
    ("stisvc", "Pozyskiwanie obrazu w systemie Windows (WIA)", 3, SR + r"\svchost.exe -k imgsvc", SHARE, ["RpcSs"], "Zapewnia usługi pozyskiwania obrazu dla skanerów i aparatów fotograficznych."),
    ("SwPrv", "Dostawca kopiowania w tle oprogramowania firmy Microsoft", 3, SR + r"\dllhost.exe /Processid:{4DC7B8CA-7A4B-4E6B-9E1C-4E5E4D70C0B1}", OWN, ["RpcSs"], "Zarządza kopiami w tle wykonywanymi przez usługę kopiowania woluminów w tle."),
    ("SysmonLog", "Dzienniki wydajności i alerty", 3, SR + r"\smlogsvc.exe", OWN, [], "Zbiera dane o wydajności z komputerów lokalnych i zdalnych zgodnie z harmonogramem."),
    ("TapiSrv", "Telefonia", 3, NETSVCS, SHARE, ["PlugPlay", "RasMan"], "Zapewnia obsługę interfejsu API telefonii (TAPI) dla programów sterujących urządzeniami telefonicznymi."),
    ("TermService", "Usługi terminalowe", 3, SR + r"\svchost.exe -k DComLaunch", SHARE, [], "Umożliwia wielu użytkownikom interakcyjne podłączanie się do komputera oraz wyświetlanie pulpitów i aplikacji na komputerach zdalnych."),
    ("Themes", "Kompozycje", 2, NETSVCS, SHARE, [], "Provides user experience theme management."),
    ("TlntSvr", "Telnet", 4, SR + r"\tlntsvr.exe", OWN, ["RPCSS", "TCPIP"], "Umożliwia zdalnemu użytkownikowi zalogowanie się do tego komputera i uruchamianie programów."),
    ("TrkWks", "Klient śledzenia łączy rozproszonych", 2, NETSVCS, SHARE, ["RpcSs"], "Obsługuje łącza plików NTFS przenoszonych w obrębie komputera lub między komputerami w sieci."),
    ("upnphost", "Host urządzenia Universal Plug and Play", 3, LOCALSVC, SHARE, ["SSDPSRV", "HTTP"], "Zapewnia obsługę hostowania urządzeń Universal Plug and Play."),
    ("UPS", "Zasilacz awaryjny UPS", 3, SR + r"\ups.exe", OWN, [], "Zarządza zasilaczem awaryjnym UPS podłączonym do komputera."),
    ("VSS", "Kopiowanie woluminów w tle", 3, SR + r"\vssvc.exe", OWN, ["RpcSs"], "Zarządza i implementuje kopie woluminów w tle używane do wykonywania kopii zapasowych."),
    ("W32Time", "Czas systemu Windows", 2, NETSVCS, SHARE, [], "Utrzymuje synchronizację daty i godziny na wszystkich klientach i serwerach w sieci."),
    ("WebClient", "Klient sieci Web", 2, LOCALSVC, SHARE, ["MRxDAV"], "Umożliwia programom opartym na systemie Windows tworzenie plików internetowych, uzyskiwanie do nich dostępu i ich modyfikowanie."),
    ("winmgmt", "Instrumentacja zarządzania Windows", 2, NETSVCS, SHARE, ["RPCSS"], "Zapewnia wspólny interfejs i model obiektów dostępu do informacji o zarządzaniu systemem operacyjnym."),
    ("WmdmPmSN", "Usługa numerów seryjnych przenośnych nośników", 3, NETSVCS, SHARE, [], "Pobiera numer seryjny każdego przenośnego odtwarzacza muzyki podłączonego do tego komputera."),
    ("Wmi", "Rozszerzenia sterownika Instrumentacji zarządzania Windows", 3, NETSVCS, SHARE, [], "Monitoruje wszystkie sterowniki i dostawców śledzenia zdarzeń skonfigurowanych do publikowania informacji."),
    ("WmiApSrv", "Karta wydajności WMI", 3, r"%SystemRoot%\system32\wbem\wmiapsrv.exe", OWN, ["RpcSs"], "Dostarcza informacje z biblioteki wydajności dostawców HiPerf WMI."),
    ("wscsvc", "Centrum zabezpieczeń", 2, NETSVCS, SHARE, ["RpcSs", "winmgmt"], "Monitoruje ustawienia i konfigurację zabezpieczeń systemu."),
    ("wuauserv", "Aktualizacje automatyczne", 2, NETSVCS, SHARE, [], "Pobiera i instaluje aktualizacje systemu Windows."),
    ("WZCSVC", "Konfiguracja zerowej sieci bezprzewodowej", 2, NETSVCS, SHARE, ["Ndisuio", "RpcSs"], "Zapewnia automatyczną konfigurację kart sieci bezprzewodowej 802.11."),
    ("xmlprov", "Usługa udostępniania sieci", 3, NETSVCS, SHARE, ["RpcSs"], "Zarządza plikami konfiguracji XML w domenie w celu udostępniania sieci."),
    # Services of installed programs, which no tuning knowledge base describes.
    ("GfxHotkeySvc", "Skróty klawiszowe karty graficznej", 2, r"%ProgramFiles%\GfxPanel\gfxhksvc.exe", OWN, [], "Obsługuje skróty klawiszowe panelu sterowania karty graficznej."),
    ("PrnStatusMon", "Monitor stanu drukarki", 2, r"%ProgramFiles%\PrnTools\prnmon.exe", OWN, ["Spooler"], "Printer status monitor: shows ink levels and paper jams."),
    ("BackupAgentSvc", "Agent kopii zapasowych", 3, r"C:\Program Files\Backup Agent\bagent.exe", OWN, ["RpcSs"], ""),
]

# Dependencies that are drivers or groups in a real image; here they are plain drivers.
DRIVERS = [
    ("Afd", "AFD", r"\SystemRoot\System32\drivers\afd.sys"),
    ("HTTP", "HTTP", r"System32\Drivers\HTTP.sys"),
    ("IPSec", "IPSEC driver", r"system32\DRIVERS\ipsec.sys"),
    ("MRxDAV", "WebDav Client Redirector", r"system32\DRIVERS\mrxdav.sys"),
    ("NetBIOS", "NetBIOS Interface", r"system32\DRIVERS\netbios.sys"),
    ("NetBT", "NetBios over Tcpip", r"system32\DRIVERS\netbt.sys"),
    ("Ndisuio", "NDIS Usermode I/O Protocol", r"system32\DRIVERS\ndisuio.sys"),
    ("Tcpip", "TCP/IP Protocol Driver", r"system32\DRIVERS\tcpip.sys"),
    ("BFE", "Base Filtering Engine", r"system32\DRIVERS\bfe.sys"),
]

PRODUCT_KEY = "MKD2P-7QTBY-FR94W-XVGJ6-3HC8Y"
KEY_DIGITS = "BCDFGHJKMPQRTVWXY2346789"


def q(s):
    return '"' + s.replace("\\", "\\\\").replace('"', '\\"') + '"'


def hexval(kind, data):
    body = ",".join("%02x" % b for b in data)
    head = "hex:" if kind == 3 else "hex(%x):" % kind
    # regedit's wrapping: about 25 bytes a line
    parts = body.split(",")
    lines, line = [], []
    for i, p in enumerate(parts):
        line.append(p)
        if len(line) == 25 and i + 1 < len(parts):
            lines.append(",".join(line) + ",\\")
            line = []
    lines.append(",".join(line))
    return head + "\r\n  ".join(lines)


def expand(s):
    return hexval(2, s.encode("cp1250") + b"\0")


def multi(items):
    return hexval(7, b"".join(i.encode("cp1250") + b"\0" for i in items) + b"\0")


def dword(n):
    return "dword:%08x" % n


def digital_product_id():
    n = 0
    for ch in PRODUCT_KEY.replace("-", ""):
        n = n * 24 + KEY_DIGITS.index(ch)
    blob = bytearray(164)
    blob[0:4] = (164).to_bytes(4, "little")
    blob[4] = 3
    pid = b"76487-OEM-0011903-00102"
    blob[8:8 + len(pid)] = pid
    blob[52:67] = n.to_bytes(15, "little")
    return bytes(blob)


def registry():
    out = ["REGEDIT4", ""]

    def key(path, values):
        out.append("[" + path + "]")
        for name, val in values:
            out.append(("@" if name == "" else q(name)) + "=" + val)
        out.append("")

    cv = r"HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Windows NT\CurrentVersion"
    key(cv, [
        ("CurrentBuildNumber", q("2600")),
        ("CurrentVersion", q("5.1")),
        ("CSDVersion", q("Service Pack 3")),
        ("ProductName", q("Microsoft Windows XP")),
        ("ProductId", q("76487-OEM-0011903-00102")),
        ("RegisteredOwner", q("Użytkownik")),
        ("RegisteredOrganization", q("")),
        ("PathName", q(r"C:\WINDOWS")),
        ("SystemRoot", q(r"C:\WINDOWS")),
        ("SourcePath", q("D:\\I386")),
        ("DigitalProductId", hexval(3, digital_product_id())),
    ])
    key(r"HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Windows\CurrentVersion", [
        ("ProgramFilesDir", q(r"C:\Program Files")),
        ("CommonFilesDir", q(r"C:\Program Files\Common Files")),
    ])
    key(r"HKEY_LOCAL_MACHINE\SYSTEM\CurrentControlSet\Control", [
        ("WaitToKillServiceTimeout", q("20000")),
    ])
    base = r"HKEY_LOCAL_MACHINE\SYSTEM\CurrentControlSet\Services"
    for name, display, start, image, kind, deps, desc in SERVICES_TABLE:
        values = [
            ("Type", dword(kind)),
            ("Start", dword(start)),
            ("ErrorControl", dword(1)),
            ("ImagePath", expand(image)),
            ("DisplayName", q(display)),
            ("ObjectName", q("LocalSystem")),
        ]
        if desc:
            values.append(("Description", q(desc)))
        if deps:
            values.append(("DependOnService", multi(deps)))
        key(base + "\\" + name, values)
    for name, display, image in DRIVERS:
        key(base + "\\" + name, [
            ("Type", dword(1)), ("Start", dword(1)), ("ErrorControl", dword(1)),
            ("ImagePath", expand(image)), ("DisplayName", q(display)),
        ])
    key(r"HKEY_CURRENT_USER\Control Panel\Desktop", [
        ("MenuShowDelay", q("400")),
        ("AutoEndTasks", q("0")),
    ])
    key(r"HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Explorer\Advanced", [
        ("HideFileExt", dword(1)),
        ("Hidden", dword(2)),
        ("ShowSuperHidden", dword(0)),
    ])
    key(r"HKEY_CURRENT_USER\Environment", [
        ("TEMP", expand(r"%USERPROFILE%\Local Settings\Temp")),
        ("TMP", expand(r"%USERPROFILE%\Local Settings\Temp")),
    ])
    return "\r\n".join(out) + "\r\n"


def services_state():
    lines = ["; key\tstate\tpolls left\tstart polls\tstop polls"]
    slow = {"wuauserv": (4, 2), "Spooler": (3, 2), "lanmanserver": (2, 3)}
    for name, _, start, _, _, _, _ in SERVICES_TABLE:
        up, down = slow.get(name, (2, 1))
        lines.append("%s\t%d\t0\t%d\t%d" % (name, 4 if start == 2 else 1, up, down))
    for name, _, _ in DRIVERS:
        lines.append("%s\t4\t0\t0\t0" % name)
    return "\r\n".join(lines) + "\r\n"


PROFILE = "drive_c/Documents and Settings/Administrator"
FILES = {
    "drive_c/WINDOWS/Temp/~DF3A21.tmp": "scratch\r\n",
    "drive_c/WINDOWS/Temp/setup/install.log": "setup finished\r\n",
    "drive_c/WINDOWS/Prefetch/NOTEPAD.EXE-336351A9.pf": "prefetch\r\n",
    "drive_c/WINDOWS/Prefetch/Layout.ini": "C:\\WINDOWS\\system32\\ntdll.dll\r\n",
    "drive_c/WINDOWS/Logs/setupact.log": "log\r\n",
    "drive_c/WINDOWS/system32/wbem/Logs/wbemcore.log": "log\r\n",
    "drive_c/WINDOWS/system32/wbem/Logs/wmiprov.log": "log\r\n",
    "drive_c/WINDOWS/system32/drivers/etc/hosts": "127.0.0.1       localhost\r\n",
    "drive_c/WINDOWS/system32/eula.txt": "",
    PROFILE + "/Local Settings/Temp/tmp4F2.tmp": "temporary\r\n",
    PROFILE + "/Local Settings/Temp/Instalator/readme.txt": "temporary\r\n",
    PROFILE + "/Recent/dokument.txt.lnk": "shortcut\r\n",
    PROFILE + "/Recent/raport.doc.lnk": "shortcut\r\n",
    PROFILE + "/Cookies/administrator@example[1].txt": "cookie\r\n",
    PROFILE + "/Cookies/administrator@example[2].txt": "cookie\r\n",
    PROFILE + "/Cookies/index.dat": "cookie index\r\n",
    PROFILE + "/Local Settings/History/History.IE5/index.dat":
        "http://www.example.com/\r\nhttp://www.example.org/strona.html\r\n",
    PROFILE + "/Application Data/desktop.ini": "",
    "drive_c/RECYCLER/S-1-5-21-1085031214-1563985344-725345543-500/Dc1.txt": "deleted\r\n",
    "drive_c/RECYCLER/S-1-5-21-1085031214-1563985344-725345543-500/INFO2": "bin index\r\n",
    "drive_c/Program Files/Common Files/desktop.ini": "",
}


def write(rel, data):
    path = os.path.join(HERE, rel)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


if __name__ == "__main__":
    write("registry.reg", registry().encode("cp1250"))
    write("services.state", services_state().encode("cp1250"))
    for rel, text in FILES.items():
        write(rel, text.encode("cp1250"))
