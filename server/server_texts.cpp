/*
 * Defines the server's texts as constants, each a row of eight slots whose language is told by
 * position alone: English, Dutch, German, French, Spanish, Italian, Danish, Swedish. Literals with
 * letters outside ASCII carry the _cp suffix and plain ASCII ones go without. Some entries are
 * bare labels, others whole sentences with their own punctuation, and three hold a %s for a name.
 * AllTexts gives the addresses of these constants in the order of their definitions, so a new text
 * takes both a definition and an entry in that list.
 */
#include "server/server_texts.h"

namespace StrServer {

// Spanish uses "Dirección" both here and for Direction, so a shown word does not identify its
// entry. Tell texts apart by constant, and don't merge two because one language has the same word
// for both.
const TLangText Address{"Address", "Adres", "Adresse", "Adresse", "Dirección"_cp, "Indirizzo", "", ""};
// A handy row for checking the slot order, since all eight are filled: French and Spanish stand
// fourth and fifth, Danish and Swedish last. Swapping two literals still compiles and just shows
// the wrong language.
const TLangText Air{"Air", "Lucht", "Luft", "Air", "Aire", "Aria", "Luft", "Luft"};
const TLangText AirPressure{"Air pressure", "Luchtdruk", "Luftdruck", "Pression atmosphérique"_cp, "Presión atmosférica"_cp, "Pressione atmosferica", "Lufttryk", "Lufttryck"};
// Dutch and German have one word for this and for Height (Hoogte, Höhe), while French, Spanish and
// Italian have two (Altitude and Hauteur, Altitud and Altura, Altitudine and Altezza). That is why
// both constants exist.
const TLangText Altitude{"Altitude", "Hoogte", "Höhe"_cp, "Altitude", "Altitud", "Altitudine", "Højde"_cp, "Höjd"_cp};
const TLangText Angle{"Angle", "Hoek", "Winkel", "Angle", "Ángulo"_cp, "Angolo", "Vinkel", "Vinkel"};
const TLangText Atmosphere{"Atmosphere", "Atmosfeer", "Atmosphäre"_cp, "Atmosphère"_cp, "Atmósfera"_cp, "Atmosfera", "Atmosfære"_cp, "Atmosfär"_cp};
const TLangText Automatic{"Automatic", "Automatisch", "Automatisch", "Automatique", "Automático"_cp, "Automatico", "", ""};
const TLangText AvailableIPAddresses{"Available IP-addresses", "Beschikbare IP-adressen", "Verfügbare IP-Adressen"_cp, "Adresses IP disponibles", "Direcciones IP disponibles", "Indirizzi IP disponibili", "", ""};
// Port here is the left side of a boat: bakboord, Backbord, bâbord, babor, and sinistra in
// Italian. The entry named Port further down is the network port (Poort, Puerto, Porta), so the
// English word alone is not enough to translate from.
const TLangText AddPortBuoys{"Add port buoys", "Bakboordboeien toevoegen", "Backbordbojen hinzufügen"_cp, "Ajouter des bouées bâbord"_cp, "Añadir boyas de babor"_cp, "Aggiungi boe di sinistra", "", ""};
// The endings in brackets let one text serve a single buoy or several, so no count has to be put
// in. French and Italian also vary the article, hence "la/les" and "boa/e".
const TLangText DeleteSelectedBuoys{"Delete selected buoy(s)", "Geselecteerde boei(en) verwijderen", "Ausgewählte Boje(n) löschen"_cp, "Supprimer la/les bouée(s) sélectionnée(s)"_cp, "Borrar boya(s) seleccionada(s)", "Elimina boa/e selezionata/e", "", ""};
const TLangText AddFinishBuoys{"Add finish buoys", "Finishboeien toevoegen", "Zielbojen hinzufügen"_cp, "Ajouter des bouées d'arrivée"_cp, "Añadir boyas de llegada"_cp, "Aggiungi boe d'arrivo", "", ""};
const TLangText PanChart{"Pan chart", "Kaart verschuiven", "Karte verschieben", "Déplacer la carte"_cp, "Desplazar carta", "Sposta carta", "", ""};
const TLangText SelectBuoys{"Select buoy(s)", "Boei(en) selecteren", "Boje(n) auswählen"_cp, "Sélectionner des bouées"_cp, "Seleccionar boya(s)", "Seleziona boa/e", "", ""};
const TLangText AddStartBuoys{"Add start buoys", "Startboeien toevoegen", "Startbojen hinzufügen"_cp, "Ajouter des bouées de départ"_cp, "Añadir boyas de salida"_cp, "Aggiungi boe di partenza", "", ""};
// The right-hand partner of AddPortBuoys. Italian pairs "dritta" with "sinistra", so a change of
// term in one entry should be matched in the other.
const TLangText AddStarboardBuoys{"Add starboard buoys", "Stuurboordboeien toevoegen", "Steuerbordbojen hinzufügen"_cp, "Ajouter des bouées tribord"_cp, "Añadir boyas de estribor"_cp, "Aggiungi boe di dritta", "", ""};
const TLangText ZoomChart{"Zoom chart", "Kaart zoomen", "Karte zoomen", "Zoomer la carte", "Ampliar carta", "Ingrandisci carta", "", ""};
// Plural and singular are separate entries because the languages form them differently:
// Chatberichten and Chatbericht, Messaggi and Messaggio. Adding or cutting an ending in code would
// not work across the columns.
const TLangText ChatMessages{"Chat messages", "Chatberichten", "Chat-Nachrichten", "Messages de discussion", "Mensajes de chat", "Messaggi di chat", "", ""};
const TLangText ChatMessage{"Chat message", "Chatbericht", "Chat-Nachricht", "Message de discussion", "Mensaje de chat", "Messaggio di chat", "", ""};
const TLangText Send{"Send", "Verzenden", "Senden", "Envoyer", "Enviar", "Invia", "", ""};
const TLangText Clouds{"Clouds", "Wolken", "Wolken", "Nuages", "Nubes", "Nuvole", "Skyer", "Moln"};
const TLangText CloudType{"Cloud Type", "Wolktype", "Wolkentyp", "Type de nuage", "Tipo de nube", "Tipo di nuvola", "", ""};
const TLangText FastInternet{"Fast internet", "Snel internet", "Schnelles Internet", "Internet rapide", "Internet rápido"_cp, "Internet veloce", "", ""};
const TLangText ConnectionSettings{"Connection settings", "Verbindingsinstellingen", "Verbindungseinstellungen", "Paramètres de connexion"_cp, "Configuración de conexión"_cp, "Impostazioni di connessione", "", ""};
const TLangText LocalAreaNetwork{"Local Area Network (LAN)", "Lokaal netwerk (LAN)", "Lokales Netzwerk (LAN)", "Réseau local (LAN)"_cp, "Red local (LAN)", "Rete locale (LAN)", "", ""};
const TLangText SlowInternet{"Slow internet", "Langzaam internet", "Langsames Internet", "Internet lent", "Internet lento", "Internet lento", "", ""};
const TLangText Countdown{"Countdown", "Aftellen", "Countdown", "Compte à rebours"_cp, "Cuenta atrás"_cp, "Conto alla rovescia", "", ""};
// A length of time, hence "Durée" in French and "Durata" in Italian. Time, SystemTime and
// SimulationTime mean the clock and use "Heure" and "Ora" instead.
const TLangText CountdownTime{"Countdown time", "Afteltijd", "Countdown-Zeit", "Durée du compte à rebours"_cp, "Tiempo de cuenta atrás"_cp, "Durata del conto alla rovescia", "", ""};
// An abbreviated unit to stand after a number. The dot is part of the text, so 30 reads "30 sec."
// in English and "30 Sek." in German once a space is put between.
const TLangText Seconds{"sec.", "sec.", "Sek.", "sec.", "seg.", "sec.", "", ""};
// The flow of water, not "present": Stroming in Dutch and Strömung in German leave no doubt where
// the English word does.
const TLangText Current{"Current", "Stroming", "Strömung"_cp, "Courant", "Corriente", "Corrente", "Strøm"_cp, "Ström"_cp};
// A complete message with its own full stop, like NamePasswordIncorrect, TooManySessions and
// UnknownScenery. Code that adds punctuation after these would show it twice.
const TLangText DatabaseError{"Database error.", "Databasefout.", "Datenbankfehler.", "Erreur de base de données."_cp, "Error de base de datos.", "Errore del database.", "", ""};
const TLangText Date{"Date", "Datum", "Datum", "Date", "Fecha", "Data", "Dato", "Datum"};
const TLangText Default{"Default", "Standaard", "Standard", "Par défaut"_cp, "Predeterminado", "Predefinito", "", ""};
const TLangText Development{"Development", "Ontwikkeling", "Entwicklung", "Développement"_cp, "", "Sviluppo", "", ""};
const TLangText Direction{"Direction", "Richting", "Richtung", "Direction", "Dirección"_cp, "Direzione", "Retning", "Riktning"};
const TLangText Enabled{"Enabled", "Ingeschakeld", "Aktiviert", "Activé"_cp, "Activado", "Attivato", "", ""};
const TLangText EnvironmentSettings{"Environment settings", "Omgevingsinstellingen", "Umgebungseinstellungen", "Paramètres d'environnement"_cp, "Configuración del entorno"_cp, "Impostazioni ambiente", "", ""};
// Ends where a time is to follow, with no trailing space, so whoever joins the two must supply
// one. The same holds for StartedIn. German puts "nach" last ("Im Ziel nach") to keep the time at
// the end there too.
const TLangText FinishedIn{"Finished in", "Gefinisht in", "Im Ziel nach", "Arrivé en"_cp, "Llegada en", "Arrivato in", "", ""};
const TLangText Fixed{"Fixed", "Vast", "Fest", "Fixe", "Fijo", "Fisso", "", ""};
const TLangText Height{"Height", "Hoogte", "Höhe"_cp, "Hauteur", "Altura", "Altezza", "Højde"_cp, "Höjd"_cp};
const TLangText Host{"Host", "Host", "Host", "Hôte"_cp, "", "Host", "", ""};
// Not translated word for word: German says "Bereit", ready, where Dutch, French, Spanish and
// Italian say inactive.
const TLangText Idle{"Idle", "Inactief", "Bereit", "Inactif", "Inactivo", "Inattivo", "", ""};
const TLangText Layer{"Layer", "Laag", "Schicht", "Couche", "Capa", "Strato", "", ""};
const TLangText Length{"Length", "Lengte", "Länge"_cp, "Longueur", "Longitud", "Lunghezza", "Længde"_cp, "Längd"_cp};
// German "Anmeldung" shares its stem with "anmelden" in RegisterSession and NotAllowedToRegister,
// though one is a login and the others the listing of a session. Keep the two meanings apart when
// changing either.
const TLangText LoggingIn{"Logging in", "Aanmelden", "Anmeldung", "Connexion", "Conectando", "Accesso in corso", "", ""};
// A match is a sailing race: Wettfahrt, Régate, Regata. StartMatch, StopMatch and MatchStatus use
// the same nouns, so a new term here has to be carried through them.
const TLangText Match{"Match", "Wedstrijd", "Wettfahrt", "Régate"_cp, "Regata", "Regata", "", ""};
const TLangText MatchCourse{"Match course", "Wedstrijdbaan", "Regattabahn", "Parcours de régate"_cp, "Recorrido de regata", "Percorso di regata", "", ""};
// The two start and two finish buoys are spelled out as words in each translation, with no
// placeholder. If the required numbers change, every filled slot needs rewriting, along with its
// plural forms.
const TLangText MatchCourseIncomplete{"The match course needs two start and two finish buoys.", "De wedstrijdbaan heeft twee startboeien en twee finishboeien nodig.", "Der Kurs braucht zwei Startbojen und zwei Zielbojen.", "Le parcours a besoin de deux bouées de départ et de deux bouées d'arrivée."_cp, "El recorrido necesita dos boyas de salida y dos boyas de llegada.", "Il percorso richiede due boe di partenza e due boe d'arrivo.", "", ""};
const TLangText DefineMatchCourse{"Define match course", "Wedstrijdbaan bepalen", "Regattabahn festlegen", "Définir le parcours"_cp, "Definir recorrido", "Definisci percorso", "", ""};
// Holds no %s, so the text says that a user started the match but not which one.
const TLangText MatchStartedByUser{"Match started by user", "Wedstrijd gestart door gebruiker", "Wettfahrt vom Benutzer gestartet", "Régate lancée par l'utilisateur"_cp, "", "Regata avviata dall'utente", "", ""};
const TLangText StartMatch{"Start match", "Wedstrijd starten", "Wettfahrt starten", "Lancer la régate"_cp, "Iniciar regata", "Avvia regata", "", ""};
const TLangText MatchStatus{"Match status", "Wedstrijdstatus", "Wettfahrtstatus", "État de la régate"_cp, "Estado de la regata", "Stato della regata", "", ""};
const TLangText StopMatch{"Stop match", "Wedstrijd stoppen", "Wettfahrt beenden", "Arrêter la régate"_cp, "Detener regata", "Ferma regata", "", ""};
// The Menu entries are bare words with no shortcut marks or dots after them. Code that wants a
// shortcut letter has to choose it per language, since File begins with B in Dutch, D in German
// and A in Spanish.
const TLangText MenuExit{"Exit", "Afsluiten", "Beenden", "Quitter", "Salir", "Esci", "", ""};
const TLangText MenuFile{"File", "Bestand", "Datei", "Fichier", "Archivo", "File", "", ""};
const TLangText MenuNew{"New", "Nieuw", "Neu", "Nouveau", "Nuevo", "Nuovo", "", ""};
const TLangText MenuOpen{"Open", "Openen", "Öffnen"_cp, "Ouvrir", "Abrir", "Apri", "", ""};
const TLangText MenuPreferences{"Preferences", "Voorkeuren", "Einstellungen", "Préférences"_cp, "Preferencias", "Preferenze", "", ""};
const TLangText MenuSave{"Save", "Opslaan", "Speichern", "Enregistrer", "Guardar", "Salva", "", ""};
// Has the same words as ChatSender in its filled slots. The two stay separate so that the menu
// caption can change without renaming the sender of chat lines.
const TLangText MenuServer{"Server", "Server", "Server", "Serveur", "Servidor", "Server", "", ""};
const TLangText StartServer{"Start server", "Server starten", "Server starten", "Démarrer le serveur"_cp, "Iniciar servidor", "Avvia server", "", ""};
const TLangText StopServer{"Stop server", "Server stoppen", "Server beenden", "Arrêter le serveur"_cp, "Detener servidor", "Ferma server", "", ""};
// "Iniciar sesión" is also the common Spanish phrase for logging in. LoggingIn says "Conectando",
// which keeps the two from reading alike.
const TLangText StartSession{"Start session", "Sessie starten", "Sitzung starten", "Démarrer la session"_cp, "Iniciar sesión"_cp, "Avvia sessione", "", ""};
const TLangText NamePasswordIncorrect{"Name/password incorrect.", "Naam/wachtwoord onjuist.", "Name/Kennwort falsch.", "Nom/mot de passe incorrect.", "Nombre/contraseña incorrectos."_cp, "Nome/password errati.", "", ""};
const TLangText NoPrivateSessions{"No private sessions.", "Geen privésessies."_cp, "Keine privaten Sitzungen.", "Pas de sessions privées."_cp, "Sin sesiones privadas.", "Nessuna sessione privata.", "", ""};
const TLangText NoPublicSessionAllowed{"No public session allowed.", "Geen openbare sessie toegestaan.", "Keine öffentliche Sitzung erlaubt."_cp, "Aucune session publique autorisée."_cp, "No se permite sesión pública."_cp, "Nessuna sessione pubblica consentita.", "", ""};
// Dutch and German speak of a sailing area (vaargebied, Fahrgebiet) rather than of scenery, as do
// Scenery and UnknownScenery. This one is a label without a full stop, while UnknownScenery is a
// sentence with one.
const TLangText NoScenery{"No Scenery", "Geen vaargebied", "Kein Fahrgebiet", "Aucun décor"_cp, "Sin escenario", "Nessuno scenario", "", ""};
// Ends with a preposition, so the place searched goes after it, with a space added. Dutch and
// German put the participle before "op" and "auf" for this reason, against their usual order, and
// the place can come last in each column.
const TLangText NoSessionServerFoundOn{"No session server found on", "Geen sessieserver gevonden op", "Kein Sitzungsserver gefunden auf", "Aucun serveur de sessions trouvé sur"_cp, "No se encontró servidor de sesiones en"_cp, "Nessun server di sessioni trovato su", "", ""};
// Takes two values in different ways: the buoy replaces %s and the time is to follow the text.
// With buoy 3 and 12:05 it reads "Passed Buoy 3 in 12:05", in Dutch "Boei 3 gerond in 12:05". The
// buoy stands in mid-sentence, so a translation without %s would lose it.
const TLangText PassedBuoyIn{"Passed Buoy %s in", "Boei %s gerond in", "Boje %s passiert nach", "Bouée %s passée en"_cp, "Boya %s pasada en", "Boa %s passata in", "", ""};
const TLangText Period{"Period", "Periode", "Periode", "Période"_cp, "Período"_cp, "Periodo", "Periode", "Period"};
const TLangText UsersCanStartMatch{"Users can start the match", "Gebruikers kunnen de wedstrijd starten", "Benutzer dürfen die Wettfahrt starten"_cp, "Les utilisateurs peuvent lancer la régate"_cp, "", "Gli utenti possono avviare la regata", "", ""};
// The long explanation that goes with the short label UsersCanStartMatch. Both describe the same
// permission in the same verbs (mogen or kunnen, dürfen, peuvent or permettre), so a change of
// meaning touches both.
const TLangText UsersCanStartMatchInfo{"Check this option if you want to allow users to start a multiplayer match.", "Vink deze optie aan als gebruikers een wedstrijd mogen starten.", "Wählen Sie diese Option, wenn Benutzer eine Wettfahrt starten dürfen."_cp, "Cochez cette option pour permettre aux utilisateurs de lancer une régate."_cp, "", "Selezionare questa opzione per permettere agli utenti di avviare una regata.", "", ""};
const TLangText PlayerCount{"Player count", "Aantal spelers", "Anzahl Spieler", "Nombre de joueurs", "Número de jugadores"_cp, "Numero di giocatori", "", ""};
const TLangText KickSelectedUser{"Kick selected user", "Geselecteerde gebruiker verwijderen", "Ausgewählten Benutzer entfernen"_cp, "Exclure l'utilisateur sélectionné"_cp, "Expulsar usuario seleccionado", "Espelli utente selezionato", "", ""};
// The %s stands for the user's name and falls in mid-sentence, at a different place per language:
// before the verb in Dutch and German, at the end in French, Spanish and Italian. Each translation
// needs exactly one, as a second would ask for an argument that a one-name call does not give.
const TLangText KickUserQuestion{"Are you sure you want to kick %s?", "Weet u zeker dat u %s wilt verwijderen?", "Wollen Sie %s wirklich entfernen?", "Voulez-vous vraiment exclure %s ?", "¿Seguro que desea expulsar a %s?"_cp, "Espellere davvero %s?", "", ""};
const TLangText Players{"Players", "Spelers", "Spieler", "Joueurs", "Jugadores", "Giocatori", "", ""};
const TLangText Spectators{"Spectators", "Toeschouwers", "Zuschauer", "Spectateurs", "Espectadores", "Spettatori", "", ""};
const TLangText PlayerAndMatchStatus{"Player and match status", "Speler- en wedstrijdstatus", "Spieler- und Wettfahrtstatus", "État des joueurs et de la régate"_cp, "Estado de jugadores y regata", "Stato giocatori e regata", "", ""};
// The network port, unlike the port side in AddPortBuoys. ServerPort and GatewayPort build on the
// same words.
const TLangText Port{"Port", "Poort", "Port", "Port", "Puerto", "Porta", "", ""};
// Questions address the user formally: "u" in Dutch, "Sie" in German, "vous" in French. Italian
// avoids the choice with an infinitive, "Eliminare davvero". A new question should keep to this so
// that the dialogs sound alike.
const TLangText DeleteBuoysQuestion{"Are you sure you want to delete the selected buoy(s)?", "Weet u zeker dat u de geselecteerde boei(en) wilt verwijderen?", "Wollen Sie die ausgewählte(n) Boje(n) wirklich löschen?"_cp, "Voulez-vous vraiment supprimer la/les bouée(s) sélectionnée(s) ?"_cp, "", "Eliminare davvero la/le boa/e selezionata/e?", "", ""};
const TLangText RegisterSession{"Register session", "Sessie registreren", "Sitzung anmelden", "Enregistrer la session", "Registrar sesión"_cp, "Registra sessione", "", ""};
const TLangText RequiredBandwidth{"Required bandwidth", "Benodigde bandbreedte", "Benötigte Bandbreite"_cp, "Bande passante requise", "Ancho de banda necesario", "Banda necessaria", "", ""};
// Punctuation follows each language: French has a space before the question mark, and Spanish
// opens with an inverted one. The mark therefore belongs in the text and cannot be added by shared
// code.
const TLangText SaveChangesQuestion{"Do you wish to save the changes?", "Wilt u de wijzigingen opslaan?", "Möchten Sie die Änderungen speichern?"_cp, "Voulez-vous enregistrer les modifications ?", "¿Desea guardar los cambios?"_cp, "Salvare le modifiche?", "", ""};
const TLangText Scenery{"Scenery", "Vaargebied", "Fahrgebiet", "Décor"_cp, "Escenario", "Scenario", "", ""};
const TLangText ServerAcceptsNoNewSessions{"Server accepts no new sessions.", "Server accepteert geen nieuwe sessies.", "Server nimmt keine neuen Sitzungen an.", "Le serveur n'accepte pas de nouvelles sessions.", "El servidor no acepta nuevas sesiones.", "Il server non accetta nuove sessioni.", "", ""};
const TLangText ServerPort{"Server port", "Serverpoort", "Server-Port", "Port du serveur", "Puerto del servidor", "Porta del server", "", ""};
const TLangText State{"State", "Status", "Status", "État"_cp, "Estado", "Stato", "", ""};
// Describes a state, where StartServer is a command. Dutch, French, Spanish and Italian use an
// adjective for it (actief, actif, activo, attivo), so the two cannot be built from one stem.
const TLangText ServerRunning{"Server running", "Server actief", "Server läuft"_cp, "Serveur actif", "Servidor activo", "Server attivo", "", ""};
const TLangText ServerStopped{"Server stopped", "Server gestopt", "Server beendet", "Serveur arrêté"_cp, "Servidor detenido", "Server fermato", "", ""};
const TLangText StopMultiplayerServer{"Stop multiplayer server", "Multiplayerserver stoppen", "Mehrspieler-Server beenden", "Arrêter le serveur multijoueur"_cp, "Detener servidor multijugador", "Ferma server multigiocatore", "", ""};
// The question that matches the commands StopServer and StopMultiplayerServer. It keeps their
// verbs (stoppen, beenden, arrêter, detener, fermare), so that the user is asked about the action
// in the words of the command.
const TLangText StopServerQuestion{"Are you sure you want to stop the server?", "Weet u zeker dat u de server wilt stoppen?", "Wollen Sie den Server wirklich beenden?", "Voulez-vous vraiment arrêter le serveur ?"_cp, "¿Seguro que desea detener el servidor?"_cp, "Fermare davvero il server?", "", ""};
const TLangText AvailableSessions{"Available multiplayers session", "Beschikbare multiplayersessies", "Verfügbare Mehrspieler-Sitzungen"_cp, "Sessions multijoueurs disponibles", "", "Sessioni multigiocatore disponibili", "", ""};
// The single quotes around %s are part of the text, so the session name goes in bare: "Race 1"
// gives "Are you sure you want to delete 'Race 1'?". Quotes added by the caller would be doubled.
const TLangText DeleteSessionQuestion{"Are you sure you want to delete '%s'?", "Weet u zeker dat u '%s' wilt verwijderen?", "Wollen Sie '%s' wirklich löschen?"_cp, "Voulez-vous vraiment supprimer '%s' ?", "", "Eliminare davvero '%s'?", "", ""};
const TLangText DeleteSelected{"Delete selected", "Selectie verwijderen", "Auswahl löschen"_cp, "Supprimer la sélection"_cp, "", "Elimina selezione", "", ""};
// Speaks of "this session" and has no %s, unlike DeleteSessionQuestion, so it takes no name.
// French asks whether to replace the session, which is the same act in other words.
const TLangText OverwriteSessionQuestion{"This session already exists. Do you wish to overwrite the existing session?", "Deze sessie bestaat al. Wilt u de bestaande sessie overschrijven?", "Diese Sitzung existiert bereits. Möchten Sie sie überschreiben?"_cp, "Cette session existe déjà. Voulez-vous la remplacer ?"_cp, "", "Questa sessione esiste già. Sovrascriverla?"_cp, "", ""};
// The gateway texts keep one term per language, Gateway in German and "passerelle" in French, so
// that this option, its address and its port read as belonging together.
const TLangText UseGateway{"Use Gateway", "Gateway gebruiken", "Gateway verwenden", "Utiliser une passerelle", "Usar puerta de enlace", "Usa gateway", "", ""};
const TLangText GatewayAddress{"Gateway address", "Gatewayadres", "Gateway-Adresse", "Adresse de la passerelle", "Dirección de la puerta de enlace"_cp, "Indirizzo del gateway", "", ""};
const TLangText GatewayInfo{"Check this option if your computer is located in a Local Area Network or behind a router and not directly connection to the internet.", "Vink deze optie aan als uw computer in een lokaal netwerk of achter een router staat en niet direct met internet verbonden is.", "Wählen Sie diese Option, wenn Ihr Computer in einem lokalen Netzwerk oder hinter einem Router steht und nicht direkt mit dem Internet verbunden ist."_cp, "Cochez cette option si votre ordinateur se trouve dans un réseau local ou derrière un routeur et n'est pas directement connecté à Internet."_cp, "", "Selezionare questa opzione se il computer si trova in una rete locale o dietro un router e non è collegato direttamente a Internet."_cp, "", ""};
const TLangText GatewayPort{"Gateway port", "Gatewaypoort", "Gateway-Port", "Port de la passerelle", "Puerto de la puerta de enlace", "Porta del gateway", "", ""};
const TLangText SessionSettings{"Session settings", "Sessie-instellingen", "Sitzungseinstellungen", "Paramètres de session"_cp, "Configuración de la sesión"_cp, "Impostazioni sessione", "", ""};
// Explains both the option and the term "session server", and calls the listed sessions
// registered. The wording ties in with RegisterSession, in German through "angemeldeten" and
// "anmelden".
const TLangText SessionServerInfo{"Check this option if you want to create a public session. The session server is a public website which contains a list of all the running (registered) multiplayer sessions.", "Vink deze optie aan om een openbare sessie te maken. De sessieserver is een openbare website met een lijst van alle lopende (geregistreerde) multiplayersessies.", "Wählen Sie diese Option, um eine öffentliche Sitzung anzulegen. Der Sitzungsserver ist eine öffentliche Website mit einer Liste aller laufenden (angemeldeten) Mehrspieler-Sitzungen."_cp, "Cochez cette option pour créer une session publique. Le serveur de sessions est un site web public qui liste toutes les sessions multijoueurs en cours (enregistrées)."_cp, "", "Selezionare questa opzione per creare una sessione pubblica. Il server di sessioni è un sito web pubblico che elenca tutte le sessioni multigiocatore in corso (registrate)."_cp, "", ""};
const TLangText LoadSession{"Load multiplayer session", "Multiplayersessie laden", "Mehrspieler-Sitzung laden", "Charger une session multijoueur", "", "Carica sessione multigiocatore", "", ""};
const TLangText LoadSelected{"Load selected", "Selectie laden", "Auswahl laden", "Charger la sélection"_cp, "", "Carica selezione", "", ""};
const TLangText SessionName{"Session name", "Sessienaam", "Sitzungsname", "Nom de la session", "Nombre de la sesión"_cp, "Nome della sessione", "", ""};
const TLangText SaveSession{"Save multiplayer session", "Multiplayersessie opslaan", "Mehrspieler-Sitzung speichern", "Enregistrer la session multijoueur", "", "Salva sessione multigiocatore", "", ""};
// The plural of SaveSession, kept as an entry of its own because the noun and often the article
// change with it: "la session" becomes "les sessions" in French, "sessione" becomes "sessioni" in
// Italian.
const TLangText SaveSessions{"Save multiplayer sessions", "Multiplayersessies opslaan", "Mehrspieler-Sitzungen speichern", "Enregistrer les sessions multijoueurs", "", "Salva sessioni multigiocatore", "", ""};
const TLangText SessionServer{"Session server", "Sessieserver", "Sitzungsserver", "Serveur de sessions", "Servidor de sesiones", "Server di sessioni", "", ""};
// Starts in lower case, as does NotConnected, so it suits a place after other text, such as a
// label and a colon. At the start of a line it would look out of step with the capitalised labels.
const TLangText Connected{"connected", "verbonden", "verbunden", "connecté"_cp, "conectado", "connesso", "", ""};
const TLangText NotConnected{"not connected", "niet verbonden", "nicht verbunden", "non connecté"_cp, "no conectado", "non connesso", "", ""};
const TLangText UseSessionServer{"Use session server", "Sessieserver gebruiken", "Sitzungsserver verwenden", "Utiliser le serveur de sessions", "Usar servidor de sesiones", "Usa server di sessioni", "", ""};
const TLangText ServerAndSessionSummary{"Server and session summary", "Overzicht van server en sessie", "Übersicht über Server und Sitzung"_cp, "Résumé du serveur et de la session"_cp, "Resumen del servidor y la sesión"_cp, "Riepilogo server e sessione", "", ""};
const TLangText SessionSummary{"Session summary", "Sessieoverzicht", "Sitzungsübersicht"_cp, "Résumé de la session"_cp, "Resumen de la sesión"_cp, "Riepilogo sessione", "", ""};
const TLangText SimulationDate{"Simulation date", "Simulatiedatum", "Simulationsdatum", "Date de simulation", "Fecha de simulación"_cp, "Data della simulazione", "Simuleringsdato", "Simuleringsdatum"};
const TLangText SimulationTime{"Simulation time", "Simulatietijd", "Simulationszeit", "Heure de simulation", "Hora de simulación"_cp, "Ora della simulazione", "Simuleringstid", "Simuleringstid"};
// The label itself states the ratio: height divided by length, both in the same unit. A height of
// 1 m over a length of 20 m is 0.05, not a percentage or an angle.
const TLangText Slope{"Slope (height/length)", "Steilheid (hoogte/lengte)", "Steilheit (Höhe/Länge)"_cp, "Pente (hauteur/longueur)", "", "Pendenza (altezza/lunghezza)", "", ""};
const TLangText Speed{"Speed", "Snelheid", "Geschwindigkeit", "Vitesse", "Velocidad", "Velocità"_cp, "Fart", "Fart"};
const TLangText StartedIn{"Started in", "Gestart in", "Gestartet nach", "Parti en", "Salida en", "Partito in", "", ""};
const TLangText SystemDate{"System Date", "Systeemdatum", "Systemdatum", "Date système"_cp, "Fecha del sistema", "Data di sistema", "", ""};
const TLangText SystemTime{"System time", "Systeemtijd", "Systemzeit", "Heure système"_cp, "Hora del sistema", "Ora di sistema", "", ""};
const TLangText Temperature{"Temperature", "Temperatuur", "Temperatur", "Température"_cp, "Temperatura", "Temperatura", "Temperatur", "Temperatur"};
// The time of day, as "Heure", "Hora" and "Ora" show. Timescale is about elapsed time and so uses
// "temps", "tiempo" and "temporale".
const TLangText Time{"Time", "Tijd", "Zeit", "Heure", "Hora", "Ora", "Tid", "Tid"};
const TLangText Timescale{"Timescale", "Tijdschaal", "Zeitmaßstab"_cp, "Échelle de temps"_cp, "Escala de tiempo", "Scala temporale", "", ""};
const TLangText TooManySessions{"Too many sessions.", "Te veel sessies.", "Zu viele Sitzungen.", "Trop de sessions.", "Demasiadas sesiones.", "Troppe sessioni.", "", ""};
const TLangText TypeOfConnection{"Type of connection", "Type verbinding", "Verbindungsart", "Type de connexion", "Tipo de conexión"_cp, "Tipo di connessione", "", ""};
const TLangText UnknownScenery{"Unknown scenery.", "Onbekend vaargebied.", "Unbekanntes Fahrgebiet.", "Décor inconnu."_cp, "Escenario desconocido.", "Scenario sconosciuto.", "", ""};
const TLangText GatewayAddressNotCorrect{"Gateway address not correct", "Gatewayadres onjuist", "Gateway-Adresse nicht korrekt", "Adresse de passerelle incorrecte", "Dirección de puerta de enlace incorrecta"_cp, "Indirizzo del gateway non corretto", "", ""};
const TLangText UnsupportedVersion{"Unsuported version.", "Niet-ondersteunde versie.", "Nicht unterstützte Version."_cp, "Version non prise en charge.", "Versión no admitida."_cp, "Versione non supportata.", "", ""};
const TLangText UserDefined{"User-defined", "Door gebruiker bepaald", "Benutzerdefiniert", "Défini par l'utilisateur"_cp, "Definido por el usuario", "Definito dall'utente", "", ""};
// Carries its own colon, with a space before it in French. Code that puts a value after it should
// add a space but no second colon.
const TLangText Variation{"Variation:", "Variatie:", "Schwankung:", "Variation :", "Variación:"_cp, "Variazione:", "", ""};
const TLangText Visibility{"Visibility", "Zicht", "Sicht", "Visibilité"_cp, "Visibilidad", "Visibilità"_cp, "Sigtbarhed", "Sikt"};
const TLangText Water{"Water", "Water", "Wasser", "Eau", "Agua", "Acqua", "Vand", "Vatten"};
// Singular, with the plural in Waves. Italian shows why an added letter won't do: Onda becomes
// Onde, as Golf becomes Golven in Dutch.
const TLangText Wave{"Wave", "Golf", "Welle", "Vague", "Ola", "Onda", "Bølge"_cp, "Våg"_cp};
const TLangText Waves{"Waves", "Golven", "Wellen", "Vagues", "Olas", "Onde", "Bølger"_cp, "Vågor"_cp};
const TLangText Wind{"Wind", "Wind", "Wind", "Vent", "Viento", "Vento", "Vind", "Vind"};
const TLangText Year{"Year", "Jaar", "Jahr", "Année"_cp, "Año"_cp, "Anno", "År"_cp, "År"_cp};
const TLangText NotAllowedToRegister{"You are not allowed to register a session.", "U mag geen sessie registreren.", "Sie dürfen keine Sitzung anmelden."_cp, "Vous n'êtes pas autorisé à enregistrer une session."_cp, "No tiene permiso para registrar una sesión."_cp, "Non è consentito registrare una sessione."_cp, "", ""};
// A name rather than a caption: it reads as the one who sent a chat line. It is translated too, so
// the same sender is "Serveur" in French and "Servidor" in Spanish, and code should not recognise
// server messages by this word.
const TLangText ChatSender{"Server", "Server", "Server", "Serveur", "Servidor", "Server", "", ""};
const TLangText PlayerStatus{"Player status", "Spelerstatus", "Spielerstatus", "État des joueurs"_cp, "Estado de los jugadores", "Stato giocatori", "", ""};
// Forms a pair with HideServer, with opposite verbs in each filled column (tonen and verbergen,
// anzeigen and ausblenden), so one menu entry can switch between them.
const TLangText ShowServer{"Show server", "Server tonen", "Server anzeigen", "Afficher le serveur", "Mostrar servidor", "Mostra server", "", ""};
const TLangText HideServer{"Hide server", "Server verbergen", "Server ausblenden", "Masquer le serveur", "Ocultar servidor", "Nascondi server", "", ""};

// Gives a view of the texts defined above, one pointer per constant and in the same order, for
// code that has to go through them all. Nothing ties the list to the definitions: a constant left
// out still compiles and works by name, but a walk over the list passes it by. The pointers refer
// to the constants themselves, so the caller owns nothing and frees nothing.
std::span<const TLangText* const> AllTexts() {
  // Static because the returned span only points at the array; a plain local would be gone on
  // return. The array stores addresses and reads no text, so filling it does not depend on the
  // constants having been initialised, though reading through the pointers does.
  static const TLangText* const all[] = {
      &Address, &Air, &AirPressure, &Altitude,
      &Angle, &Atmosphere, &Automatic, &AvailableIPAddresses,
      &AddPortBuoys, &DeleteSelectedBuoys, &AddFinishBuoys, &PanChart,
      &SelectBuoys, &AddStartBuoys, &AddStarboardBuoys, &ZoomChart,
      &ChatMessages, &ChatMessage, &Send, &Clouds,
      &CloudType, &FastInternet, &ConnectionSettings, &LocalAreaNetwork,
      &SlowInternet, &Countdown, &CountdownTime, &Seconds,
      &Current, &DatabaseError, &Date, &Default,
      &Development, &Direction, &Enabled, &EnvironmentSettings,
      &FinishedIn, &Fixed, &Height, &Host,
      &Idle, &Layer, &Length, &LoggingIn,
      &Match, &MatchCourse, &MatchCourseIncomplete, &DefineMatchCourse, &MatchStartedByUser,
      &StartMatch, &MatchStatus, &StopMatch, &MenuExit,
      &MenuFile, &MenuNew, &MenuOpen, &MenuPreferences,
      &MenuSave, &MenuServer, &StartServer, &StopServer,
      &StartSession, &NamePasswordIncorrect, &NoPrivateSessions, &NoPublicSessionAllowed,
      &NoScenery, &NoSessionServerFoundOn, &PassedBuoyIn, &Period,
      &UsersCanStartMatch, &UsersCanStartMatchInfo, &PlayerCount, &KickSelectedUser,
      &KickUserQuestion, &Players, &Spectators, &PlayerAndMatchStatus,
      &Port, &DeleteBuoysQuestion, &RegisterSession, &RequiredBandwidth,
      &SaveChangesQuestion, &Scenery, &ServerAcceptsNoNewSessions, &ServerPort,
      &State, &ServerRunning, &ServerStopped, &StopMultiplayerServer,
      &StopServerQuestion, &AvailableSessions, &DeleteSessionQuestion, &DeleteSelected,
      &OverwriteSessionQuestion, &UseGateway, &GatewayAddress, &GatewayInfo,
      &GatewayPort, &SessionSettings, &SessionServerInfo, &LoadSession,
      &LoadSelected, &SessionName, &SaveSession, &SaveSessions,
      &SessionServer, &Connected, &NotConnected, &UseSessionServer,
      &ServerAndSessionSummary, &SessionSummary, &SimulationDate, &SimulationTime, &Slope,
      &Speed, &StartedIn, &SystemDate, &SystemTime,
      &Temperature, &Time, &Timescale, &TooManySessions,
      &TypeOfConnection, &UnknownScenery, &GatewayAddressNotCorrect, &UnsupportedVersion,
      &UserDefined, &Variation, &Visibility, &Water,
      &Wave, &Waves, &Wind, &Year,
      &NotAllowedToRegister, &ChatSender, &PlayerStatus, &ShowServer,
      &HideServer,
  };
  // The span takes its length from the array, so adding an entry needs no count to be updated.
  return all;
}

}  // namespace StrServer
