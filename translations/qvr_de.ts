<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de" sourcelanguage="en">
<context>
    <name>Artwork</name>
    <message>
        <source>YOUR FILES UNDER LOCK AND KEY</source>
        <translation>IHRE DATEIEN SICHER VERSCHLOSSEN</translation>
    </message>
    <message>
        <source>QVR Standard Edition, version 1.0.2.1</source>
        <translation>QVR Standard Edition, Version 1.0.2.1</translation>
    </message>
    <message>
        <source>Copyright (C) NX Software.</source>
        <translation>Copyright (C) NX Software.</translation>
    </message>
    <message>
        <source>All rights reserved.</source>
        <translation>Alle Rechte vorbehalten.</translation>
    </message>
</context>
<context>
    <name>ProcessControl</name>
    <message>
        <source>The password is wrong.</source>
        <translation>Das Passwort ist falsch.</translation>
    </message>
    <message>
        <source>The file is damaged or was changed.</source>
        <translation>Die Datei ist beschädigt oder wurde verändert.</translation>
    </message>
    <message>
        <source>The selected file was protected.</source>
        <translation>Die ausgewählte Datei wurde geschützt.</translation>
    </message>
    <message>
        <source>The selected files were protected.</source>
        <translation>Die ausgewählten Dateien wurden geschützt.</translation>
    </message>
    <message>
        <source>The selected file is ready for use.</source>
        <translation>Die ausgewählte Datei ist wieder verwendbar.</translation>
    </message>
    <message>
        <source>Selected files are ready for use.</source>
        <translation>Die ausgewählten Dateien sind wieder verwendbar.</translation>
    </message>
    <message>
        <source>The selected file was encripted.</source>
        <translation>Die ausgewählte Datei wurde verschlüsselt.</translation>
    </message>
    <message>
        <source>The selected files were encrypted.</source>
        <translation>Die ausgewählten Dateien wurden verschlüsselt.</translation>
    </message>
    <message>
        <source>The selected file was decripted.</source>
        <translation>Die ausgewählte Datei wurde entschlüsselt.</translation>
    </message>
    <message>
        <source>The selected files were decrypted.</source>
        <translation>Die ausgewählten Dateien wurden entschlüsselt.</translation>
    </message>
    <message>
        <source>An error occurred while processing the file.</source>
        <translation>Beim Verarbeiten der Datei ist ein Fehler aufgetreten.</translation>
    </message>
    <message>
        <source>%1 of %2 files was protected</source>
        <translation>%1 von %2 Dateien wurde geschützt</translation>
    </message>
    <message>
        <source>%1 of %2 files were protected</source>
        <translation>%1 von %2 Dateien wurden geschützt</translation>
    </message>
    <message>
        <source>%1 of %2 files was unlocked</source>
        <translation>%1 von %2 Dateien wurde entsperrt</translation>
    </message>
    <message>
        <source>%1 of %2 files were unlocked</source>
        <translation>%1 von %2 Dateien wurden entsperrt</translation>
    </message>
    <message>
        <source>%1 of %2 files was encrypted</source>
        <translation>%1 von %2 Dateien wurde verschlüsselt</translation>
    </message>
    <message>
        <source>%1 of %2 files were encrypted</source>
        <translation>%1 von %2 Dateien wurden verschlüsselt</translation>
    </message>
    <message>
        <source>%1 of %2 files was decrypted</source>
        <translation>%1 von %2 Dateien wurde entschlüsselt</translation>
    </message>
    <message>
        <source>%1 of %2 files were decrypted</source>
        <translation>%1 von %2 Dateien wurden entschlüsselt</translation>
    </message>
    <message>
        <source>%1; %2 failed and the rest were skipped.</source>
        <extracomment>%1 says how many files were done (&quot;2 of 5 files were encrypted&quot;), %2 how many failed.</extracomment>
        <translation>%1; %2 fehlgeschlagen, die übrigen wurden übersprungen.</translation>
    </message>
    <message>
        <source>%1; %2 failed.</source>
        <extracomment>%1 says how many files were done (&quot;2 of 5 files were encrypted&quot;), %2 how many failed.</extracomment>
        <translation>%1; %2 fehlgeschlagen.</translation>
    </message>
    <message>
        <source>%1; the rest were skipped.</source>
        <extracomment>%1 says how many files were done (&quot;2 of 5 files were encrypted&quot;).</extracomment>
        <translation>%1; die übrigen wurden übersprungen.</translation>
    </message>
    <message>
        <source>lock with the password</source>
        <translation>mit dem Passwort sperren</translation>
    </message>
    <message>
        <source>unlock with the password</source>
        <translation>mit dem Passwort entsperren</translation>
    </message>
    <message>
        <source>lock with the object file</source>
        <translation>mit der Objektdatei sperren</translation>
    </message>
    <message>
        <source>unlock with the object file</source>
        <translation>mit der Objektdatei entsperren</translation>
    </message>
    <message>
        <source>standard encryption</source>
        <translation>Standardverschlüsselung</translation>
    </message>
    <message>
        <source>standard decryption</source>
        <translation>Standardentschlüsselung</translation>
    </message>
    <message>
        <source>The result would replace the source file %1.</source>
        <translation>Das Ergebnis würde die Quelldatei %1 ersetzen.</translation>
    </message>
    <message>
        <source>The result name %1 is taken by a folder.</source>
        <translation>Der Ergebnisname %1 ist bereits durch einen Ordner belegt.</translation>
    </message>
    <message>
        <source>The folder for the result is not set.</source>
        <translation>Der Ordner für das Ergebnis ist nicht festgelegt.</translation>
    </message>
    <message>
        <source>The result name %1 is not a file name.</source>
        <translation>Der Ergebnisname %1 ist kein Dateiname.</translation>
    </message>
</context>
<context>
    <name>TLocalFile</name>
    <message>
        <source>Load file list</source>
        <translation>Dateiliste laden</translation>
    </message>
    <message>
        <source>Load file</source>
        <translation>Datei laden</translation>
    </message>
    <message>
        <source>Select text [*.txt] file</source>
        <translation>Textdatei [*.txt] auswählen</translation>
    </message>
    <message>
        <source>Save file list</source>
        <translation>Dateiliste speichern</translation>
    </message>
    <message>
        <source>Save file</source>
        <translation>Datei speichern</translation>
    </message>
    <message>
        <source>New package</source>
        <translation>Neues Paket</translation>
    </message>
    <message>
        <source>Create package</source>
        <translation>Paket erstellen</translation>
    </message>
    <message>
        <source>ZIP package [*.zip] file</source>
        <translation>ZIP-Paket [*.zip]</translation>
    </message>
    <message>
        <source>Load source file</source>
        <translation>Quelldatei laden</translation>
    </message>
    <message>
        <source>Select file</source>
        <translation>Datei auswählen</translation>
    </message>
    <message>
        <source>Load target file</source>
        <translation>Zieldatei laden</translation>
    </message>
</context>
<context>
    <name>TMainMenuForm</name>
    <message>
        <source>Create new folder</source>
        <translation>Neuen Ordner erstellen</translation>
    </message>
    <message>
        <source>Create new folder ... </source>
        <translation>Neuen Ordner erstellen ... </translation>
    </message>
    <message>
        <source>Rename selected</source>
        <translation>Auswahl umbenennen</translation>
    </message>
    <message>
        <source>Rename selected ... </source>
        <translation>Auswahl umbenennen ... </translation>
    </message>
    <message>
        <source>Delete permanently</source>
        <translation>Endgültig löschen</translation>
    </message>
    <message>
        <source>Delete prermanently ... </source>
        <translation>Endgültig löschen ... </translation>
    </message>
    <message>
        <source>Save process information ... </source>
        <translation>Vorgangsinformationen speichern ... </translation>
    </message>
    <message>
        <source>Exit ...</source>
        <translation>Beenden ...</translation>
    </message>
    <message>
        <source>File list as report</source>
        <translation>Dateiliste als Detailansicht</translation>
    </message>
    <message>
        <source>Process information</source>
        <translation>Vorgangsinformationen</translation>
    </message>
    <message>
        <source>File list</source>
        <translation>Dateiliste</translation>
    </message>
    <message>
        <source>Control panel</source>
        <translation>Steuerleiste</translation>
    </message>
    <message>
        <source>Directory information</source>
        <translation>Ordnerinformationen</translation>
    </message>
    <message>
        <source>Object file</source>
        <translation>Objektdatei</translation>
    </message>
    <message>
        <source>Password</source>
        <translation>Passwort</translation>
    </message>
    <message>
        <source>Destination file</source>
        <translation>Zieldatei</translation>
    </message>
    <message>
        <source>Find files ...</source>
        <translation>Dateien suchen ...</translation>
    </message>
    <message>
        <source>Find files ... </source>
        <translation>Dateien suchen ... </translation>
    </message>
    <message>
        <source>Lock file ...</source>
        <translation>Datei sperren ...</translation>
    </message>
    <message>
        <source>Lock file ... </source>
        <translation>Datei sperren ... </translation>
    </message>
    <message>
        <source>Unlock file ...</source>
        <translation>Datei entsperren ...</translation>
    </message>
    <message>
        <source>Unlock file ... </source>
        <translation>Datei entsperren ... </translation>
    </message>
    <message>
        <source>Create package ... </source>
        <translation>Paket erstellen ... </translation>
    </message>
    <message>
        <source>New File List ...</source>
        <translation>Neue Dateiliste ...</translation>
    </message>
    <message>
        <source>New file list ...</source>
        <translation>Neue Dateiliste ...</translation>
    </message>
    <message>
        <source>Loaf file list ...</source>
        <translation>Dateiliste laden ...</translation>
    </message>
    <message>
        <source>Load file list ... </source>
        <translation>Dateiliste laden ... </translation>
    </message>
    <message>
        <source>Save file list ...</source>
        <translation>Dateiliste speichern ...</translation>
    </message>
    <message>
        <source>Save file list ... </source>
        <translation>Dateiliste speichern ... </translation>
    </message>
    <message>
        <source>System settings ...</source>
        <translation>Systemeinstellungen ...</translation>
    </message>
    <message>
        <source>System settings ... </source>
        <translation>Systemeinstellungen ... </translation>
    </message>
    <message>
        <source>Encrypt settings ...</source>
        <translation>Verschlüsselungseinstellungen ...</translation>
    </message>
    <message>
        <source>Encript settings ...</source>
        <translation>Verschlüsselungseinstellungen ...</translation>
    </message>
    <message>
        <source>Help information</source>
        <translation>Hilfe</translation>
    </message>
    <message>
        <source>Check for updates</source>
        <translation>Nach Aktualisierungen suchen</translation>
    </message>
    <message>
        <source>Contact us</source>
        <translation>Kontakt</translation>
    </message>
    <message>
        <source>About QVR  ...</source>
        <translation>Über QVR ...</translation>
    </message>
    <message>
        <source>Protect files ...</source>
        <translation>Dateien schützen ...</translation>
    </message>
    <message>
        <source>Cancel process ...</source>
        <translation>Vorgang abbrechen ...</translation>
    </message>
    <message>
        <source>Protect selected ...</source>
        <translation>Auswahl schützen ...</translation>
    </message>
    <message>
        <source>Unlock selected ...</source>
        <translation>Auswahl entsperren ...</translation>
    </message>
    <message>
        <source>Search files ...</source>
        <translation>Dateien suchen ...</translation>
    </message>
    <message>
        <source>System Settings ...</source>
        <translation>Systemeinstellungen ...</translation>
    </message>
    <message>
        <source>Directory Up</source>
        <translation>Übergeordneter Ordner</translation>
    </message>
    <message>
        <source>Directory Up ...</source>
        <translation>Übergeordneter Ordner ...</translation>
    </message>
    <message>
        <source>Back</source>
        <translation>Zurück</translation>
    </message>
    <message>
        <source>Back ...</source>
        <translation>Zurück ...</translation>
    </message>
    <message>
        <source>Forward</source>
        <translation>Vor</translation>
    </message>
    <message>
        <source>Forward ...</source>
        <translation>Vor ...</translation>
    </message>
    <message>
        <source>Refresh</source>
        <translation>Aktualisieren</translation>
    </message>
    <message>
        <source>Refresh ...</source>
        <translation>Aktualisieren ...</translation>
    </message>
    <message>
        <source>&amp;File</source>
        <translation>&amp;Datei</translation>
    </message>
    <message>
        <source>&amp;View</source>
        <translation>&amp;Ansicht</translation>
    </message>
    <message>
        <source>&amp;Tools</source>
        <translation>&amp;Extras</translation>
    </message>
    <message>
        <source>Packet mode ...</source>
        <translation>Paketmodus ...</translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation>&amp;Hilfe</translation>
    </message>
    <message>
        <source>Ready</source>
        <translation>Bereit</translation>
    </message>
    <message>
        <source>Process</source>
        <translation>Vorgang</translation>
    </message>
    <message>
        <source>Current folder</source>
        <translation>Aktueller Ordner</translation>
    </message>
    <message>
        <source>File name</source>
        <translation>Dateiname</translation>
    </message>
    <message>
        <source>Search</source>
        <translation>Suchen</translation>
    </message>
    <message>
        <source>Create file list</source>
        <translation>Dateiliste erstellen</translation>
    </message>
    <message>
        <source>Object file:</source>
        <translation>Objektdatei:</translation>
    </message>
    <message>
        <source>Use the selected file as object file</source>
        <translation>Die ausgewählte Datei als Objektdatei verwenden</translation>
    </message>
    <message>
        <source>Select folder</source>
        <translation>Ordner auswählen</translation>
    </message>
    <message>
        <source>Process Informatiion</source>
        <translation>Vorgangsinformationen</translation>
    </message>
    <message>
        <source>One file per line: Alt + click files in the list or press Insert on them, drop files here, or type their paths.</source>
        <translation>Eine Datei pro Zeile: Dateien in der Liste mit Alt + Klick oder der Einfg-Taste hinzufügen, hierher ziehen oder ihren Pfad eingeben.</translation>
    </message>
    <message>
        <source>Progress</source>
        <translation>Fortschritt</translation>
    </message>
    <message>
        <source>Select file</source>
        <translation>Datei auswählen</translation>
    </message>
    <message>
        <source>Preview password</source>
        <translation>Passwort anzeigen</translation>
    </message>
    <message>
        <source>Standard settings password</source>
        <translation>Passwort der Standardeinstellungen</translation>
    </message>
    <message>
        <source>Save as</source>
        <translation>Speichern unter</translation>
    </message>
    <message>
        <source>Open</source>
        <translation>Öffnen</translation>
    </message>
    <message>
        <source>Add to file list</source>
        <translation>Zur Dateiliste hinzufügen</translation>
    </message>
    <message>
        <source>Start process</source>
        <translation>Vorgang starten</translation>
    </message>
    <message>
        <source>Cancel process</source>
        <translation>Vorgang abbrechen</translation>
    </message>
    <message>
        <source>Lock files:</source>
        <translation>Gesperrte Dateien:</translation>
    </message>
    <message>
        <source>Unlock files:</source>
        <translation>Entsperrte Dateien:</translation>
    </message>
    <message>
        <source>Waiting for the running process to end ...</source>
        <translation>Der laufende Vorgang wird noch beendet ...</translation>
    </message>
    <message>
        <source>New device added [ %1 ]<byte value="xd"/>Terminate application?</source>
        <extracomment>%1 is the volume&apos;s mount point; the text shows in one message box.</extracomment>
        <translation>Neues Gerät angeschlossen [ %1 ]<byte value="xd"/>Anwendung beenden?</translation>
    </message>
    <message>
        <source>External USB ejected [ %1 ]<byte value="xd"/>Terminate application?</source>
        <extracomment>%1 is the volume&apos;s mount point; the text shows in one message box.</extracomment>
        <translation>Externes USB-Gerät entfernt [ %1 ]<byte value="xd"/>Anwendung beenden?</translation>
    </message>
    <message>
        <source>No web browser could be started.
To download the new version, open this address in a web browser:
%1</source>
        <extracomment>%1 is the download page&apos;s address.</extracomment>
        <translation>Es konnte kein Webbrowser gestartet werden.
Um die neue Version herunterzuladen, öffnen Sie diese Adresse in einem Webbrowser:
%1</translation>
    </message>
    <message>
        <source>Cannot change to the folder %1.</source>
        <translation>In den Ordner %1 kann nicht gewechselt werden.</translation>
    </message>
    <message>
        <source>The files will be deleted.
<byte value="xd"/>Please confirm the action.</source>
        <translation>Die Dateien werden gelöscht.
<byte value="xd"/>Bitte bestätigen Sie den Vorgang.</translation>
    </message>
    <message>
        <source>File List</source>
        <translation>Dateiliste</translation>
    </message>
    <message>
        <source>Creating package %1</source>
        <extracomment>%1 is the path of the package being written.</extracomment>
        <translation>Paket %1 wird erstellt</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Encrypt file</source>
        <translation>Datei verschlüsseln</translation>
    </message>
    <message>
        <source>Decrypt file</source>
        <translation>Datei entschlüsseln</translation>
    </message>
    <message>
        <source>Encryption</source>
        <translation>Verschlüsselung</translation>
    </message>
    <message>
        <source>Decryption</source>
        <translation>Entschlüsselung</translation>
    </message>
    <message>
        <source>%1: %2</source>
        <extracomment>What a screen reader hears of the prepared process: %1 is the process caption (&quot;Encrypt file&quot;), %2 the kind (&quot;standard encryption&quot;).</extracomment>
        <translation>%1: %2</translation>
    </message>
    <message>
        <source>No password entered.
<byte value="xd"/>Continue?</source>
        <translation>Kein Passwort eingegeben.
<byte value="xd"/>Fortfahren?</translation>
    </message>
    <message>
        <source>No file selected. Select a file in the file list.</source>
        <translation>Keine Datei ausgewählt. Wählen Sie eine Datei in der Dateiliste aus.</translation>
    </message>
    <message>
        <source>The result name must be a file name without a folder.</source>
        <translation>Der Ergebnisname muss ein Dateiname ohne Ordner sein.</translation>
    </message>
    <message>
        <source>Start Process</source>
        <translation>Vorgang starten</translation>
    </message>
    <message>
        <source>QVR cannot open this file: it does not exist.
%1</source>
        <extracomment>%1 is the missing file&apos;s path.</extracomment>
        <translation>QVR kann diese Datei nicht öffnen: sie ist nicht vorhanden.
%1</translation>
    </message>
    <message>
        <source>QVR cannot open these files: they do not exist.
%1</source>
        <extracomment>%1 is the missing files&apos; paths, one per line.</extracomment>
        <translation>QVR kann diese Dateien nicht öffnen: sie sind nicht vorhanden.
%1</translation>
    </message>
    <message>
        <source>Toolbar</source>
        <translation>Werkzeugleiste</translation>
    </message>
</context>
<context>
    <name>TShellTree</name>
    <message>
        <source>Level %1</source>
        <extracomment>What a screen reader hears of a folder in the tree; %1 is its depth.</extracomment>
        <translation>Ebene %1</translation>
    </message>
</context>
<context>
    <name>qvr::TAboutUsForm</name>
    <message>
        <source>About QVR</source>
        <translation>Über QVR</translation>
    </message>
    <message>
        <source>QVR logo</source>
        <translation>QVR-Logo</translation>
    </message>
    <message>
        <source>User ID:</source>
        <translation>Benutzer-ID:</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Schließen</translation>
    </message>
    <message>
        <source>User ID: %1</source>
        <translation>Benutzer-ID: %1</translation>
    </message>
</context>
<context>
    <name>qvr::TContactForm</name>
    <message>
        <source>Contact us</source>
        <translation>Kontakt</translation>
    </message>
    <message>
        <source>User ID</source>
        <translation>Benutzer-ID</translation>
    </message>
    <message>
        <source>User Name</source>
        <translation>Benutzername</translation>
    </message>
    <message>
        <source>Contact E-Mail</source>
        <translation>E-Mail-Adresse</translation>
    </message>
    <message>
        <source>Subject</source>
        <translation>Betreff</translation>
    </message>
    <message>
        <source>QVR logo</source>
        <translation>QVR-Logo</translation>
    </message>
    <message>
        <source>Message:</source>
        <translation>Nachricht:</translation>
    </message>
    <message>
        <source>Send a message</source>
        <translation>Nachricht senden</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>The message could not be sent.

%1</source>
        <extracomment>%1 is the mail client&apos;s reason, in English.</extracomment>
        <translation>Die Nachricht konnte nicht gesendet werden.

%1</translation>
    </message>
    <message>
        <source>The mail client could not be started.</source>
        <translation>Das E-Mail-Programm konnte nicht gestartet werden.</translation>
    </message>
    <message>
        <source>%1 (server reply %2)</source>
        <extracomment>%1 is the mail client&apos;s reason, in English; %2 the mail server&apos;s reply code.</extracomment>
        <translation>%1 (Antwort des Servers: %2)</translation>
    </message>
</context>
<context>
    <name>qvr::THelpForm</name>
    <message>
        <source>Script error: %1 (line %2)</source>
        <extracomment>%1 is the help page&apos;s script message, %2 its line number.</extracomment>
        <translation>Skriptfehler: %1 (Zeile %2)</translation>
    </message>
    <message>
        <source>Help Information</source>
        <translation>Hilfe</translation>
    </message>
    <message>
        <source>Back</source>
        <translation>Zurück</translation>
    </message>
    <message>
        <source>Forward</source>
        <translation>Vor</translation>
    </message>
    <message>
        <source>Refresh</source>
        <translation>Aktualisieren</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>Anhalten</translation>
    </message>
    <message>
        <source>NX Help for QVR Standart Edition</source>
        <translation>NX-Hilfe für QVR Standard Edition</translation>
    </message>
    <message>
        <source>Help page</source>
        <translation>Hilfeseite</translation>
    </message>
    <message>
        <source>Broken internet communication.</source>
        <translation>Die Internetverbindung ist unterbrochen.</translation>
    </message>
    <message>
        <source>The help page on the server cannot be reached: this is the copy installed with QVR.</source>
        <translation>Die Hilfeseite auf dem Server ist nicht erreichbar: Dies ist die mit QVR installierte Kopie.</translation>
    </message>
</context>
<context>
    <name>qvr::TImageForm</name>
    <message>
        <source>Digital Objects</source>
        <translation>Digitale Objekte</translation>
    </message>
    <message>
        <source>Object No%1</source>
        <extracomment>The name of a key picture; %1 is its number, 1 to 4.</extracomment>
        <translation>Objekt Nr. %1</translation>
    </message>
</context>
<context>
    <name>qvr::TInformationForm</name>
    <message>
        <source>Information</source>
        <translation>Information</translation>
    </message>
    <message>
        <source>QVR logo</source>
        <translation>QVR-Logo</translation>
    </message>
    <message>
        <source>Selected files are protected.</source>
        <translation>Die ausgewählten Dateien sind geschützt.</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Schließen</translation>
    </message>
</context>
<context>
    <name>qvr::TLocalFile</name>
    <message>
        <source>Save file</source>
        <translation>Datei speichern</translation>
    </message>
    <message>
        <source>Select file</source>
        <translation>Datei auswählen</translation>
    </message>
    <message>
        <source>File Manager</source>
        <translation>Dateiverwaltung</translation>
    </message>
    <message>
        <source>Folder</source>
        <translation>Ordner</translation>
    </message>
    <message>
        <source>Directory Up</source>
        <translation>Übergeordneter Ordner</translation>
    </message>
    <message>
        <source>Select folder</source>
        <translation>Ordner auswählen</translation>
    </message>
    <message>
        <source>File Name</source>
        <translation>Dateiname</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
</context>
<context>
    <name>qvr::TQvrApplication</name>
    <message>
        <source>Unknown error.</source>
        <translation>Unbekannter Fehler.</translation>
    </message>
    <message>
        <source>The visual style &quot;Charcoal Dark Slate&quot; cannot be applied.</source>
        <translation>Der Darstellungsstil „Charcoal Dark Slate“ kann nicht angewendet werden.</translation>
    </message>
</context>
<context>
    <name>qvr::TShellList</name>
    <message>
        <source>New Folder</source>
        <translation>Neuer Ordner</translation>
    </message>
    <message>
        <source>New Folder (%1)</source>
        <extracomment>The name of a new folder when &quot;New Folder&quot; is taken; %1 is 2, 3, ...</extracomment>
        <translation>Neuer Ordner (%1)</translation>
    </message>
</context>
<context>
    <name>qvr::TSplashForm</name>
    <message>
        <source>QVR logo</source>
        <translation>QVR-Logo</translation>
    </message>
    <message>
        <source>QVR is a product of NX Software.
Copyright © NX Software. All rights reserved.</source>
        <translation>QVR ist ein Produkt von NX Software.
Copyright © NX Software. Alle Rechte vorbehalten.</translation>
    </message>
</context>
<context>
    <name>qvr::TStandardEncriptingForm</name>
    <message>
        <source>Standard Encripting Settings</source>
        <translation>Einstellungen der Standardverschlüsselung</translation>
    </message>
    <message>
        <source>Select source file ...</source>
        <translation>Quelldatei auswählen ...</translation>
    </message>
    <message>
        <source>Select target file ...</source>
        <translation>Zieldatei auswählen ...</translation>
    </message>
    <message>
        <source>Encrypt File</source>
        <translation>Datei verschlüsseln</translation>
    </message>
    <message>
        <source>Decrypt File</source>
        <translation>Datei entschlüsseln</translation>
    </message>
    <message>
        <source>New test</source>
        <translation>Neuer Test</translation>
    </message>
    <message>
        <source>Test Chiper</source>
        <translation>Verschlüsselung testen</translation>
    </message>
    <message>
        <source>Soutce File</source>
        <translation>Quelldatei</translation>
    </message>
    <message>
        <source>Target File</source>
        <translation>Zieldatei</translation>
    </message>
    <message>
        <source>Result</source>
        <translation>Ergebnis</translation>
    </message>
    <message>
        <source>Execution time:</source>
        <translation>Ausführungszeit:</translation>
    </message>
    <message>
        <source>Source file size:</source>
        <translation>Größe der Quelldatei:</translation>
    </message>
    <message>
        <source>Source file hash:</source>
        <translation>Hash der Quelldatei:</translation>
    </message>
    <message>
        <source>Target file size:</source>
        <translation>Größe der Zieldatei:</translation>
    </message>
    <message>
        <source>Target file hash:</source>
        <translation>Hash der Zieldatei:</translation>
    </message>
    <message>
        <source>System Settings</source>
        <translation>Systemeinstellungen</translation>
    </message>
    <message>
        <source>Select Cipher</source>
        <translation>Verschlüsselung</translation>
    </message>
    <message>
        <source>Select Hash</source>
        <translation>Hash-Verfahren</translation>
    </message>
    <message>
        <source>Enter password</source>
        <translation>Passwort eingeben</translation>
    </message>
    <message>
        <source>Confirm password</source>
        <translation>Passwort bestätigen</translation>
    </message>
    <message>
        <source>Properties</source>
        <translation>Eigenschaften</translation>
    </message>
    <message>
        <source>Effective key size:</source>
        <translation>Wirksame Schlüssellänge:</translation>
    </message>
    <message>
        <source>N/A</source>
        <translation>k. A.</translation>
    </message>
    <message>
        <source>Block size:</source>
        <translation>Blockgröße:</translation>
    </message>
    <message>
        <source>Hash size:</source>
        <translation>Hash-Länge:</translation>
    </message>
    <message>
        <source>Cipher mode:</source>
        <translation>Betriebsmodus:</translation>
    </message>
    <message>
        <source>Cipher Block Chaining [CBC]</source>
        <translation>Cipher Block Chaining [CBC]</translation>
    </message>
    <message>
        <source>Seal new locks is on: new locks are sealed, so the cipher and hash do not apply to them. They still unlock standard containers and serve the tests here.</source>
        <translation>„Neue Sperren versiegeln“ ist eingeschaltet: Neue Sperren werden versiegelt, Verschlüsselung und Hash-Verfahren gelten für sie also nicht. Sie entsperren aber weiterhin Standardcontainer und dienen den Tests hier.</translation>
    </message>
    <message>
        <source>Status</source>
        <translation>Status</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Apply</source>
        <translation>Übernehmen</translation>
    </message>
    <message>
        <source>No ciphers were found.</source>
        <translation>Es wurden keine Verschlüsselungsverfahren gefunden.</translation>
    </message>
    <message>
        <source>No hashes were found.</source>
        <translation>Es wurden keine Hash-Verfahren gefunden.</translation>
    </message>
    <message>
        <source>%1 Bits</source>
        <extracomment>A size in bits; %1 is the number.</extracomment>
        <translation>%1 Bit</translation>
    </message>
    <message>
        <source>No source file entered.</source>
        <translation>Keine Quelldatei angegeben.</translation>
    </message>
    <message>
        <source>No target file entered.</source>
        <translation>Keine Zieldatei angegeben.</translation>
    </message>
    <message>
        <source>No password entered.
<byte value="xd"/>Continue the process?</source>
        <translation>Kein Passwort eingegeben.
<byte value="xd"/>Trotzdem fortfahren?</translation>
    </message>
    <message>
        <source>Output file already exists. Overwrite?</source>
        <translation>Die Ausgabedatei ist bereits vorhanden. Überschreiben?</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>The file is successfully encrypted.</source>
        <translation>Die Datei wurde erfolgreich verschlüsselt.</translation>
    </message>
    <message>
        <source>The file is successfully decrypted.</source>
        <translation>Die Datei wurde erfolgreich entschlüsselt.</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Fehler</translation>
    </message>
    <message>
        <source>An error occurred while processing the file.</source>
        <translation>Beim Verarbeiten der Datei ist ein Fehler aufgetreten.</translation>
    </message>
    <message>
        <source>Execution time:		%1 ms</source>
        <extracomment>The two tabs line the value up with those of the lines below; %1 is hh:mm:ss.zzz.</extracomment>
        <translation>Ausführungszeit:		%1 ms</translation>
    </message>
    <message>
        <source>Source file size:		%1 Bytes</source>
        <translation>Größe der Quelldatei:		%1 Byte</translation>
    </message>
    <message>
        <source>Source file hash:		%1</source>
        <translation>Hash der Quelldatei:		%1</translation>
    </message>
    <message>
        <source>Target file size:		%1 Bytes</source>
        <translation>Größe der Zieldatei:		%1 Byte</translation>
    </message>
    <message>
        <source>Target file hash:		%1</source>
        <translation>Hash der Zieldatei:		%1</translation>
    </message>
    <message>
        <source>Cannot open file &quot;%1&quot;. %2</source>
        <extracomment>%1 is the path, %2 the system&apos;s reason.</extracomment>
        <translation>Die Datei „%1“ kann nicht geöffnet werden. %2</translation>
    </message>
    <message>
        <source>No test run</source>
        <translation>Noch kein Testlauf</translation>
    </message>
    <message>
        <source>Ready for a test run</source>
        <translation>Bereit für einen Testlauf</translation>
    </message>
    <message>
        <source>The last test run succeeded</source>
        <translation>Der letzte Testlauf war erfolgreich</translation>
    </message>
    <message>
        <source>The password has not been confirmed.
<byte value="xd"/>Enter a new password?</source>
        <translation>Das Passwort wurde nicht bestätigt.
<byte value="xd"/>Ein neues Passwort eingeben?</translation>
    </message>
    <message>
        <source>The last test run failed</source>
        <translation>Der letzte Testlauf ist fehlgeschlagen</translation>
    </message>
</context>
<context>
    <name>qvr::TSystemSettingsForm</name>
    <message>
        <source>Object picture</source>
        <translation>Objektbild</translation>
    </message>
    <message>
        <source>Draw a region with the mouse; double-click or press Enter to see all objects</source>
        <translation>Ziehen Sie mit der Maus einen Bereich auf; Doppelklick oder Eingabetaste zeigt alle Objekte</translation>
    </message>
    <message>
        <source>System Settings</source>
        <translation>Systemeinstellungen</translation>
    </message>
    <message>
        <source>Protection settings</source>
        <translation>Schutzeinstellungen</translation>
    </message>
    <message>
        <source>Control string:</source>
        <translation>Kontrollzeichenkette:</translation>
    </message>
    <message>
        <source>Control string</source>
        <translation>Kontrollzeichenkette</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Apply</source>
        <translation>Übernehmen</translation>
    </message>
    <message>
        <source>Use standard encription</source>
        <translation>Standardverschlüsselung verwenden</translation>
    </message>
    <message>
        <source> Packet mode processing</source>
        <translation> Verarbeitung im Paketmodus</translation>
    </message>
    <message>
        <source>Use simple protection</source>
        <translation>Einfachen Schutz verwenden</translation>
    </message>
    <message>
        <source> Auto delete source file</source>
        <translation> Quelldatei automatisch löschen</translation>
    </message>
    <message>
        <source> Hide decrypted files</source>
        <translation> Entschlüsselte Dateien verbergen</translation>
    </message>
    <message>
        <source> Hide encrypted files</source>
        <translation> Verschlüsselte Dateien verbergen</translation>
    </message>
    <message>
        <source>Control string protect</source>
        <translation>Schutz mit Kontrollzeichenkette</translation>
    </message>
    <message>
        <source>Bind with date</source>
        <translation>An das Datum binden</translation>
    </message>
    <message>
        <source>Bind with device</source>
        <translation>An das Gerät binden</translation>
    </message>
    <message>
        <source>Seal new locks (password checked, changes detected)</source>
        <translation>Neue Sperren versiegeln (Passwort geprüft, Änderungen erkannt)</translation>
    </message>
    <message>
        <source>Select folder ...</source>
        <translation>Ordner auswählen ...</translation>
    </message>
    <message>
        <source>Lock files folder</source>
        <translation>Ordner für gesperrte Dateien</translation>
    </message>
    <message>
        <source>Select lock files folder</source>
        <translation>Ordner für gesperrte Dateien auswählen</translation>
    </message>
    <message>
        <source>Unlock files folder</source>
        <translation>Ordner für entsperrte Dateien</translation>
    </message>
    <message>
        <source>Select unlock files folder</source>
        <translation>Ordner für entsperrte Dateien auswählen</translation>
    </message>
    <message>
        <source>System directory </source>
        <translation>Systemverzeichnis </translation>
    </message>
    <message>
        <source>Backup files folder</source>
        <translation>Ordner für Sicherungsdateien</translation>
    </message>
    <message>
        <source>Select backup files folder</source>
        <translation>Ordner für Sicherungsdateien auswählen</translation>
    </message>
    <message>
        <source>Object files folder</source>
        <translation>Ordner für Objektdateien</translation>
    </message>
    <message>
        <source>Select object files folder</source>
        <translation>Ordner für Objektdateien auswählen</translation>
    </message>
    <message>
        <source>Decrease by one pixel</source>
        <translation>Um ein Pixel verkleinern</translation>
    </message>
    <message>
        <source>Increase by one pixel</source>
        <translation>Um ein Pixel vergrößern</translation>
    </message>
    <message>
        <source>Decrease %1</source>
        <extracomment>%1 is the name of a coordinate of the region: Xo, Yo, Xr or Yr.</extracomment>
        <translation>%1 verkleinern</translation>
    </message>
    <message>
        <source>Increase %1</source>
        <translation>%1 vergrößern</translation>
    </message>
    <message>
        <source>Control string properties</source>
        <translation>Eigenschaften der Kontrollzeichenkette</translation>
    </message>
    <message>
        <source>Select object:</source>
        <translation>Objekt auswählen:</translation>
    </message>
    <message>
        <source>Object No%1</source>
        <extracomment>The name of a key picture; %1 is its number, 1 to 4.</extracomment>
        <translation>Objekt Nr. %1</translation>
    </message>
    <message>
        <source>Select region</source>
        <translation>Bereich auswählen</translation>
    </message>
    <message>
        <source>Left edge of the region</source>
        <translation>Linker Rand des Bereichs</translation>
    </message>
    <message>
        <source>Top edge of the region</source>
        <translation>Oberer Rand des Bereichs</translation>
    </message>
    <message>
        <source>Right edge of the region</source>
        <translation>Rechter Rand des Bereichs</translation>
    </message>
    <message>
        <source>Bottom edge of the region</source>
        <translation>Unterer Rand des Bereichs</translation>
    </message>
    <message>
        <source>Refresh</source>
        <translation>Aktualisieren</translation>
    </message>
    <message>
        <source>Clear the region</source>
        <translation>Bereich zurücksetzen</translation>
    </message>
    <message>
        <source>The source files will be deleted.
<byte value="xd"/>Please confirm the action.</source>
        <translation>Die Quelldateien werden gelöscht.
<byte value="xd"/>Bitte bestätigen Sie den Vorgang.</translation>
    </message>
    <message>
        <source>Select folder</source>
        <translation>Ordner auswählen</translation>
    </message>
</context>
<context>
    <name>qvr::TUpgradeForm</name>
    <message>
        <source>Check for updates</source>
        <translation>Nach Aktualisierungen suchen</translation>
    </message>
    <message>
        <source>QVR logo</source>
        <translation>QVR-Logo</translation>
    </message>
    <message>
        <source>User ID:</source>
        <translation>Benutzer-ID:</translation>
    </message>
    <message>
        <source>No updates available.</source>
        <translation>Keine Aktualisierungen verfügbar.</translation>
    </message>
    <message>
        <source>Changes are expected.</source>
        <translation>Änderungen sind in Vorbereitung.</translation>
    </message>
    <message>
        <source>Update QVR</source>
        <translation>QVR aktualisieren</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>User ID: %1</source>
        <translation>Benutzer-ID: %1</translation>
    </message>
    <message>
        <source>Please try again later.</source>
        <translation>Bitte versuchen Sie es später noch einmal.</translation>
    </message>
    <message>
        <source>A new version is available.</source>
        <translation>Eine neue Version ist verfügbar.</translation>
    </message>
    <message>
        <source>For more information, press Update QVR button.</source>
        <translation>Weitere Informationen erhalten Sie mit der Schaltfläche „QVR aktualisieren“.</translation>
    </message>
</context>
</TS>
