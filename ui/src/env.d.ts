/// <reference types="vite/client" />

declare const __KELTO_GALLERY__: boolean;
